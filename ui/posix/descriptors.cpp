/*
 * Tests for room by duplicating stderr and closing the copy at once; a failure for want of
 * descriptors becomes a GaveUp.
 */
#include "ui/posix/descriptors.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

#include "ui/posix/session.hpp"

namespace tavik::ui::posix {

void ExpectFreeDescriptor(const std::string& what) {
  const int probe = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  if (probe >= 0) {
    close(probe);
    return;
  }
  if (errno == ENFILE) throw GaveUp(what + ": the system has no file descriptor left");
  if (errno != EMFILE) return;  // the connection will tell what is wrong
  rlimit limit{};
  std::string why = what + ": every file descriptor is in use";
  // The soft limit joins the message only when it can be read and is finite.
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    why += " (ulimit -n is " + std::to_string(limit.rlim_cur) + ")";
  }
  throw GaveUp(why);
}

}  // namespace tavik::ui::posix
