#include "ui/posix/wait.hpp"

#include <time.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <stdexcept>

#include "ui/posix/ending_signals.hpp"
#include "ui/posix/errno_error.hpp"

namespace tavik::ui::posix {

namespace {

// No loop listens to more connections than this; the wait takes no memory of its own.
constexpr std::size_t kMostDescriptors = 4;

Served* g_served = nullptr;

}  // namespace

ServedAlongside::ServedAlongside(Served& served) { g_served = &served; }
ServedAlongside::~ServedAlongside() { g_served = nullptr; }

void WaitFor(std::span<pollfd> fds, std::chrono::nanoseconds timeout) {
  if (fds.size() > kMostDescriptors) {
    throw std::invalid_argument("too many descriptors to wait for");
  }
  // The caller's, then the ending signals' and the served connection's.
  std::array<pollfd, kMostDescriptors + 2> all{};
  std::copy(fds.begin(), fds.end(), all.begin());
  std::size_t count = fds.size();
  if (EndingSignalFd() >= 0) all[count++] = {EndingSignalFd(), POLLIN, 0};
  if (g_served != nullptr) {
    all[count++] = {g_served->Fd(), g_served->Events(), 0};
    timeout = std::min(timeout, g_served->Timeout());
  }
  timespec limit{};
  const timespec* limit_ptr = nullptr;
  if (timeout != std::chrono::nanoseconds::max()) {
    const long long ns = std::max<long long>(timeout.count(), 0);
    limit.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
    limit.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    limit_ptr = &limit;
  }
  const int ready = ppoll(all.data(), count, limit_ptr, nullptr);
  if (ready < 0 && errno != EINTR) throw ErrnoError("cannot wait for events");
  for (std::size_t i = 0; i < fds.size(); ++i) fds[i].revents = ready < 0 ? 0 : all[i].revents;
  // Whatever ended the wait, the served connection is read: reading one with nothing to read
  // costs a call, and its deadline needs no bookkeeping here.
  if (g_served != nullptr) g_served->Process();
}

short WaitFor(int fd, short events, std::chrono::nanoseconds timeout) {
  pollfd one{fd, events, 0};
  WaitFor(std::span<pollfd>(&one, 1), timeout);
  return one.revents;
}

}  // namespace tavik::ui::posix
