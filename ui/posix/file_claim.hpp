#pragma once

#include <string>

#include "ui/posix/owned_fd.hpp"

namespace tavik::ui::posix {

// A claim that one process holds at a time: an exclusive lock on a file, which the system drops
// with the process however it ends, so that a saver that was killed keeps no later one from
// running. Where the file cannot be opened the claim is held all the same: a saver that runs
// unclaimed does less harm than a screen left uncovered.
class FileClaim final {
 public:
  explicit FileClaim(const std::string& path);

  // False if another process held the lock when this one asked.
  bool Held() const { return held_; }

 private:
  OwnedFd file_;
  bool held_ = true;
};

}  // namespace tavik::ui::posix
