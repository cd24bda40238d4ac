#pragma once

#include <sys/signalfd.h>
#include <sys/timerfd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <string>

#include "ui/posix/errno_error.hpp"
#include "ui/posix/owned_fd.hpp"

// What the baseline clients' programs share around their loops.
namespace tavik::baseline {

using ui::posix::Fail;
using ui::posix::OwnedFd;

constexpr long kTickNs = 1'000'000'000 / 64;  // tavik's tick rate

// A timer that fires at tavik's tick rate, for the loop to poll.
inline OwnedFd TickTimer() {
  OwnedFd timer(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK));
  if (!timer) Fail("cannot make a timer");
  itimerspec every{};
  every.it_interval.tv_nsec = kTickNs;
  every.it_value.tv_nsec = kTickNs;
  if (timerfd_settime(timer.Get(), 0, &every, nullptr) != 0) Fail("cannot set the timer");
  return timer;
}

// The program: SIGTERM and SIGINT come through a descriptor that `run` is given to wait on,
// rather than ending it; an error ends it with status 1, said on stderr after `name`.
template <typename Run>
int Main(const char* name, Run run) {
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGINT);
  sigprocmask(SIG_BLOCK, &ending, nullptr);
  try {
    const OwnedFd signals(signalfd(-1, &ending, SFD_CLOEXEC | SFD_NONBLOCK));
    if (!signals) Fail("cannot take the signals");
    return run(signals.Get());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", name, error.what());
    return 1;
  }
}

}  // namespace tavik::baseline
