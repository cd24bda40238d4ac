#pragma once

#include <poll.h>

#include <chrono>
#include <span>

namespace tavik::ui::posix {

// The one wait of the Linux loops: until `fd` has one of `events`, an ending signal arrives, or
// `timeout` has passed (nanoseconds::max(): no limit). Returns the events `fd` has, 0 when the
// wait ended otherwise. Throws ErrnoError when it cannot wait.
short WaitFor(int fd, short events, std::chrono::nanoseconds timeout);

// The same for several descriptors at once (each entry's `fd` and `events`, a negative `fd`
// left out), for a loop that listens to more than one connection: each entry's `revents` tells
// what its descriptor has.
void WaitFor(std::span<pollfd> fds, std::chrono::nanoseconds timeout);

// A connection that the process serves whatever it waits for (the idle watch's service on the
// session bus, answered while the watch waits on its display or on its showing), so that it
// needs no thread and no loop of its own.
class Served {
 public:
  virtual int Fd() const = 0;        // -1: nothing to wait for
  virtual short Events() const = 0;  // what to wait for on it
  // How long until it must be served whatever comes (nanoseconds::max(): no limit).
  virtual std::chrono::nanoseconds Timeout() const = 0;
  // Handles what came; never throws.
  virtual void Process() noexcept = 0;

 protected:
  ~Served() = default;
};

// While it lives, every WaitFor waits for `served` too and serves it once the wait ends; a wait
// that only it ended returns as a timeout does (no events on the caller's descriptors).
class ServedAlongside {
 public:
  explicit ServedAlongside(Served& served);
  ~ServedAlongside();
  ServedAlongside(const ServedAlongside&) = delete;
  ServedAlongside& operator=(const ServedAlongside&) = delete;
};

}  // namespace tavik::ui::posix
