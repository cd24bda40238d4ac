#include "ui/posix/ending_signals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "ui/posix/descriptors.hpp"
#include "ui/posix/errno_error.hpp"

namespace tavik::ui::posix {

namespace {

constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGALRM, SIGPIPE, SIGUSR1, SIGUSR2};
// The timers come as SIGALRM too; their value tells them from a SIGALRM that someone sent.
constexpr int kGraceTimer = 1;
constexpr int kWatchdogTimer = 2;
// The watchdog counts the periods of its timer rather than reading a clock: a program stopped
// (SIGSTOP) for any length of time gets one expiry when it goes on, as the expiries that fell
// while it was stopped come as one signal, so that its own stop is never taken for the display's
// silence. Each postponement starts the period again, so that a loop whose display answers more
// often than a period never hears the timer at all.
constexpr int kWatchdogSteps = 4;

volatile std::sig_atomic_t g_signal = 0;
int g_wake_fd = -1;  // write end of the pipe that wakes the loop
int g_wait_fd = -1;  // its read end
pid_t g_self = 0;
timer_t g_grace_timer{};
timer_t g_watchdog_timer{};
long g_grace_ns = 0;
char g_watchdog_message[512];
std::size_t g_watchdog_length = 0;
volatile std::sig_atomic_t g_watchdog_count = 0;  // periods passed since armed or postponed
long g_watchdog_step = 0;  // the period while armed, 0 while not

timespec TimeSpec(long nanoseconds) {
  timespec time{};
  time.tv_sec = static_cast<time_t>(nanoseconds / 1'000'000'000);
  time.tv_nsec = nanoseconds % 1'000'000'000;
  return time;
}

void Arm(timer_t timer, long nanoseconds, long repeat = 0) {
  itimerspec due{};
  due.it_value = TimeSpec(nanoseconds);
  due.it_interval = TimeSpec(repeat);
  timer_settime(timer, 0, &due, nullptr);
}

[[noreturn]] void EndNow(int number) {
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

void OnSignal(int number, siginfo_t* info, void*) {
  const int saved = errno;
  if (info->si_code == SI_TIMER) {
    // The grace is over and the program still runs: the signal's default action ends it.
    if (info->si_value.sival_int == kGraceTimer && g_signal != 0) EndNow(g_signal);
    if (info->si_value.sival_int == kWatchdogTimer) {
      const int count = g_watchdog_count + 1;
      g_watchdog_count = count;
      if (count >= kWatchdogSteps) EndAtOnce({g_watchdog_message, g_watchdog_length});
    }
  } else if (number == SIGPIPE && info->si_code == SI_USER && info->si_pid == g_self) {
    // A write of our own to a connection the other side closed; the write reports it.
  } else if (g_signal == 0) {
    g_signal = number;
    const char byte = 0;
    [[maybe_unused]] const auto ignored = write(g_wake_fd, &byte, 1);
    Arm(g_grace_timer, g_grace_ns);
  }
  errno = saved;
}

void MakeTimer(int which, timer_t& timer) {
  sigevent expiry{};
  expiry.sigev_notify = SIGEV_SIGNAL;
  expiry.sigev_signo = SIGALRM;
  expiry.sigev_value.sival_int = which;
  if (timer_create(CLOCK_MONOTONIC, &expiry, &timer) != 0) throw ErrnoError("cannot make a timer");
}

}  // namespace

void InstallEndingSignals(std::chrono::nanoseconds grace) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    // The first descriptors the program makes: their lack is all there is to tell.
    ThrowIfNoDescriptorLeft("", errno);
    throw ErrnoError("cannot make a pipe");
  }
  g_wait_fd = fds[0];
  g_wake_fd = fds[1];
  g_self = getpid();
  g_grace_ns = static_cast<long>(grace.count());
  MakeTimer(kGraceTimer, g_grace_timer);
  MakeTimer(kWatchdogTimer, g_watchdog_timer);
  struct sigaction action{};
  action.sa_sigaction = OnSignal;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  sigset_t ending;
  sigemptyset(&ending);
  for (const int number : kEndingSignals) {
    sigaddset(&action.sa_mask, number);
    sigaddset(&ending, number);
  }
  for (const int number : kEndingSignals) sigaction(number, &action, nullptr);
  // A parent may have left them blocked; the saver must still hear them.
  sigprocmask(SIG_UNBLOCK, &ending, nullptr);
}

int EndingSignal() { return static_cast<int>(g_signal); }

int EndingSignalFd() { return g_wait_fd; }

bool IsEndingSignalPipe(int fd) { return fd >= 0 && (fd == g_wait_fd || fd == g_wake_fd); }

void EndBySignal(int number) { EndNow(number); }

void EndAtOnce(std::string_view message) noexcept {
  [[maybe_unused]] const auto ignored = write(STDERR_FILENO, message.data(), message.size());
  _exit(1);
}

void ArmWatchdog(std::string_view message, std::chrono::nanoseconds limit) {
  g_watchdog_length = std::min(message.size(), sizeof g_watchdog_message);
  std::memcpy(g_watchdog_message, message.data(), g_watchdog_length);
  g_watchdog_count = 0;
  g_watchdog_step = std::max(static_cast<long>(limit.count()) / kWatchdogSteps, 1L);
  Arm(g_watchdog_timer, g_watchdog_step, g_watchdog_step);
}

void PostponeWatchdog() {
  g_watchdog_count = 0;
  if (g_watchdog_step > 0) Arm(g_watchdog_timer, g_watchdog_step, g_watchdog_step);
}

void DisarmWatchdog() {
  g_watchdog_step = 0;
  Arm(g_watchdog_timer, 0);
}

}  // namespace tavik::ui::posix
