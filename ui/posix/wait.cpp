#include "ui/posix/wait.hpp"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>

#include "ui/posix/ending_signals.hpp"
#include "ui/posix/errno_error.hpp"

namespace tavik::ui::posix {

namespace {

Served* g_served = nullptr;

}  // namespace

ServedAlongside::ServedAlongside(Served& served) { g_served = &served; }
ServedAlongside::~ServedAlongside() { g_served = nullptr; }

short WaitFor(int fd, short events, std::chrono::nanoseconds timeout) {
  pollfd fds[3] = {{fd, events, 0}, {EndingSignalFd(), POLLIN, 0}, {-1, 0, 0}};
  nfds_t count = EndingSignalFd() >= 0 ? 2 : 1;
  if (g_served != nullptr) {
    fds[count++] = {g_served->Fd(), g_served->Events(), 0};
    timeout = std::min(timeout, g_served->Timeout());
  }
  timespec limit{};
  const timespec* limit_ptr = nullptr;
  if (timeout != std::chrono::nanoseconds::max()) {
    const long long nanoseconds = std::max<long long>(timeout.count(), 0);
    limit.tv_sec = static_cast<time_t>(nanoseconds / 1'000'000'000);
    limit.tv_nsec = static_cast<long>(nanoseconds % 1'000'000'000);
    limit_ptr = &limit;
  }
  if (ppoll(fds, count, limit_ptr, nullptr) < 0) {
    if (errno == EINTR) return 0;
    throw ErrnoError("cannot wait for events");
  }
  // Whatever ended the wait, the served connection is read: reading one with nothing to read
  // costs a call, and its deadline needs no bookkeeping here.
  if (g_served != nullptr) g_served->Process();
  return fds[0].revents;
}

}  // namespace tavik::ui::posix
