#pragma once

#include <cerrno>
#include <string>
#include <system_error>

namespace tavik::ui::posix {

// A system call failed: "what: the reason errno gives".
class ErrnoError : public std::system_error {
 public:
  explicit ErrnoError(const std::string& what, int error = errno)
      : std::system_error(error, std::generic_category(), what) {}
};

// The system call just made failed: its ErrnoError, as an exception.
[[noreturn]] inline void Fail(const std::string& what) { throw ErrnoError(what); }

}  // namespace tavik::ui::posix
