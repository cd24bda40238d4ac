/*
 * Takes the lock without waiting; file_ keeps it by staying open.
 */
#include "ui/posix/file_claim.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace tavik::ui::posix {

FileClaim::FileClaim(const std::string& path)
    : file_(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)) {
  if (!file_) return;
  int result = 0;
  do {
    result = flock(file_.Get(), LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  // Only EWOULDBLOCK means another holder; any other failure leaves the claim held.
  held_ = result == 0 || errno != EWOULDBLOCK;
}

}  // namespace tavik::ui::posix
