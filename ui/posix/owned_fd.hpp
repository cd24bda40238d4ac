#pragma once

#include <unistd.h>

#include "ui/c_api/owned_handle.hpp"

namespace tavik::ui::posix {

struct CloseFd {
  void operator()(int fd) const { close(fd); }
};

// A file descriptor owned by one object.
using OwnedFd = OwnedHandle<int, CloseFd, -1>;

}  // namespace tavik::ui::posix
