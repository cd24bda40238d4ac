#include "ui/posix/ending_signals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <string>

namespace tavik::ui::posix {

namespace {

volatile std::sig_atomic_t g_signal = 0;
int g_wake_fd = -1;  // write end of the pipe that wakes the loop
int g_wait_fd = -1;  // its read end
timer_t g_grace_timer{};
long g_grace_ns = 0;

void OnSignal(int number) {
  if (g_signal != 0) return;
  g_signal = number;
  const int saved = errno;
  const char byte = 0;
  [[maybe_unused]] const auto ignored = write(g_wake_fd, &byte, 1);
  itimerspec grace{};
  grace.it_value.tv_sec = static_cast<time_t>(g_grace_ns / 1'000'000'000);
  grace.it_value.tv_nsec = g_grace_ns % 1'000'000'000;
  timer_settime(g_grace_timer, 0, &grace, nullptr);
  errno = saved;
}

// The grace is over and the program still runs: the signal's default action ends it.
void OnGraceOver(int) {
  const int number = g_signal;
  if (number == 0) return;
  struct sigaction fallback{};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(number, &fallback, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, number);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(number);
  _exit(128 + number);  // should the default action somehow not end it
}

[[noreturn]] void Fail(const char* what) {
  throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

}  // namespace

void InstallEndingSignals(std::chrono::nanoseconds grace) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) Fail("cannot make a pipe");
  g_wait_fd = fds[0];
  g_wake_fd = fds[1];
  sigevent expiry{};
  expiry.sigev_notify = SIGEV_SIGNAL;
  expiry.sigev_signo = SIGALRM;
  if (timer_create(CLOCK_MONOTONIC, &expiry, &g_grace_timer) != 0) Fail("cannot make a timer");
  g_grace_ns = static_cast<long>(grace.count());
  struct sigaction over{};
  over.sa_handler = OnGraceOver;
  sigemptyset(&over.sa_mask);
  sigaction(SIGALRM, &over, nullptr);
  struct sigaction action{};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int number : {SIGTERM, SIGINT, SIGHUP}) sigaction(number, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

int EndingSignal() { return static_cast<int>(g_signal); }

int EndingSignalFd() { return g_wait_fd; }

void EndBySignal(int number) {
  std::signal(number, SIG_DFL);
  std::raise(number);
}

}  // namespace tavik::ui::posix
