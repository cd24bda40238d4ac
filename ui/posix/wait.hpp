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

}  // namespace tavik::ui::posix
