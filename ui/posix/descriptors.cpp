/*
 * Turns running out of file descriptors into a GaveUp that names the cause.
 */
#include "ui/posix/descriptors.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

#include "ui/posix/session.hpp"

namespace tavik::ui::posix {

void ExpectFreeDescriptor(const std::string& what) {
  // Duplicating stderr needs one free number, so it fails with EMFILE when none is left; if stderr
  // itself is closed the error is EBADF, and the function returns quietly.
  const int probe = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  if (probe >= 0) {
    close(probe);
    return;
  }
  ThrowIfNoDescriptorLeft(what, errno);  // otherwise the connection will tell what is wrong
}

void ThrowIfNoDescriptorLeft(const std::string& what, int error) {
  if (error != EMFILE && error != ENFILE) return;
  std::string why = what.empty() ? "" : what + ": ";
  if (error == ENFILE) throw GaveUp(why + "the system has no file descriptor left");
  why += "every file descriptor is in use";
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    why += " (ulimit -n is " + std::to_string(limit.rlim_cur) + ")";
  }
  throw GaveUp(why);
}

}  // namespace tavik::ui::posix
