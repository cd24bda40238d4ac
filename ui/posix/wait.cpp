/*
 * Polls the caller's descriptor together with the ending signals' pipe, where a signal that came
 * just before the wait has already left its byte.
 */
#include "ui/posix/wait.hpp"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>

#include "ui/posix/ending_signals.hpp"
#include "ui/posix/errno_error.hpp"

namespace tavik::ui::posix {

short WaitFor(int fd, short events, std::chrono::nanoseconds timeout) {
  pollfd fds[2] = {{fd, events, 0}, {EndingSignalFd(), POLLIN, 0}};
  timespec limit{};
  const timespec* limit_ptr = nullptr;
  if (timeout != std::chrono::nanoseconds::max()) {
    // A negative timeout becomes 0, which polls without waiting.
    const long long count = std::max<long long>(timeout.count(), 0);
    limit.tv_sec = static_cast<time_t>(count / 1'000'000'000);
    limit.tv_nsec = static_cast<long>(count % 1'000'000'000);
    limit_ptr = &limit;
  }
  if (ppoll(fds, EndingSignalFd() >= 0 ? 2 : 1, limit_ptr, nullptr) < 0) {
    if (errno == EINTR) return 0;
    throw ErrnoError("cannot wait for events");
  }
  // May hold POLLERR, POLLHUP or POLLNVAL too, which poll reports unasked.
  return fds[0].revents;
}

}  // namespace tavik::ui::posix
