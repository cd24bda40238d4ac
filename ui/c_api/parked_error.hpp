#pragma once

#include <exception>
#include <utility>

namespace tavik::ui {

// Carries an exception out of a callback that a C library calls, which no exception may cross:
// the first one is parked until the caller's own code, back from the library, throws it.
class ParkedError {
 public:
  template <typename Handler>
  void Guard(Handler&& handler) noexcept {
    try {
      handler();
    } catch (...) {
      if (!error_) error_ = std::current_exception();
    }
  }

  // The parked exception, now the caller's, or none.
  std::exception_ptr Take() { return std::exchange(error_, nullptr); }
  void Rethrow() {
    if (error_) std::rethrow_exception(Take());
  }

 private:
  std::exception_ptr error_;
};

}  // namespace tavik::ui
