#pragma once

#include <chrono>

namespace tavik::ui::posix {

// The one wait of the Linux loops: until `fd` has one of `events`, an ending signal arrives, or
// `timeout` has passed (nanoseconds::max(): no limit). Returns the events `fd` has, 0 when the
// wait ended otherwise. Throws ErrnoError when it cannot wait.
short WaitFor(int fd, short events, std::chrono::nanoseconds timeout);

}  // namespace tavik::ui::posix
