#pragma once

#include <utility>

namespace tavik::ui {

// A handle of the platform's (an X resource, a file descriptor) owned by one object and given
// back by `Release` when the owner goes, so that a constructor that fails halfway leaks nothing.
// `Release` is a small function object, which may carry what it needs (the X display).
template <typename Id, typename Release, Id kNone = Id{}>
class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(Id id, Release release = {}) : release_(release), id_(id) {}
  ~OwnedHandle() { Reset(); }
  OwnedHandle(OwnedHandle&& other) noexcept
      : release_(other.release_), id_(std::exchange(other.id_, kNone)) {}
  OwnedHandle& operator=(OwnedHandle&& other) noexcept {
    if (this != &other) {
      Reset();
      release_ = other.release_;
      id_ = std::exchange(other.id_, kNone);
    }
    return *this;
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;

  Id Get() const { return id_; }
  explicit operator bool() const { return id_ != kNone; }
  void Reset() {
    if (id_ != kNone) release_(id_);
    id_ = kNone;
  }

 private:
  [[no_unique_address]] Release release_{};
  Id id_ = kNone;
};

}  // namespace tavik::ui
