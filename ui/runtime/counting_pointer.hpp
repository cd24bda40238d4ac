#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <utility>

#include "core/platform.hpp"

namespace tavik::ui {

// A pointer display counter for platforms that keep none (X11, Wayland; the trace, the
// benchmarks and the ui tests use it too): it starts where the Windows one would with a mouse
// installed (0), moves one step per call, and tells its owner whenever the pointer turns visible
// or invisible, that is when the count crosses from 0 to -1 or back.
class CountingPointer final : public PointerCounter {
 public:
  using VisibilityChanged = std::function<void(bool visible)>;

  explicit CountingPointer(std::int32_t start = 0, VisibilityChanged on_change = {})
      : count_(start), on_change_(std::move(on_change)) {}

  std::int32_t ShowCursor(std::int32_t show) override {
    const bool was_visible = Visible();
    // Saturates instead of overflowing; no caller comes near either end.
    if (show != 0) {
      if (count_ < std::numeric_limits<std::int32_t>::max()) ++count_;
    } else {
      if (count_ > std::numeric_limits<std::int32_t>::min()) --count_;
    }
    ++calls_;
    if (Visible() != was_visible && on_change_) on_change_(Visible());
    return count_;
  }

  void SetVisibilityChanged(VisibilityChanged on_change) { on_change_ = std::move(on_change); }
  std::int32_t Count() const { return count_; }
  bool Visible() const { return count_ >= 0; }
  int Calls() const { return calls_; }

 private:
  std::int32_t count_;
  int calls_ = 0;
  VisibilityChanged on_change_;
};

}  // namespace tavik::ui
