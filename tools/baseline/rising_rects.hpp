#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

#include "ui/paint/geometry.hpp"

// The motion of x11-baseline: plain rectangles that stand for tavik's bubbles, rising up the
// screen and coming back in at the bottom, so that the baseline damages as many areas of about
// the same size a tick as tavik does. The X server paints each area as it is asked to; on
// Wayland, where the compositor may repaint the bound of them all, wayland-baseline follows
// tavik's bubbles themselves (bubble_rects.hpp).
namespace tavik::baseline {

using ui::Rect;

// tavik at 1920 x 1080 damages 22 areas a commit, 101 x 89 pixels on average and some 208,000
// pixels in all (counted from its requests under WAYLAND_DEBUG over 22 s in headless sway): 22
// rectangles of 100 x 90 that rise 4 pixels a tick damage 22 areas of 100 x 94, 206,800 pixels.
constexpr int kRectangles = 22;
constexpr int kRectWidth = 100;
constexpr int kRectHeight = 90;
constexpr int kRise = 4;

class RisingRects {
 public:
  // Spread over a screen of this size in columns, two to a column half a screen apart.
  RisingRects(int width, int height) : height_(height) {
    const int columns = (kRectangles + 1) / 2;
    const int period = Period();
    for (int i = 0; i < kRectangles; ++i) {
      const int column = i / 2;
      left_[Slot(i)] = column * width / columns + std::max(width / columns - kRectWidth, 0) / 2;
      climbed_[Slot(i)] = ((i % 2) * period / 2 + column * period / (2 * columns)) % period;
    }
  }

  // Where rectangle `i` stands now.
  Rect Place(int i) const {
    const int top = height_ - climbed_[Slot(i)];
    const int left = left_[Slot(i)];
    return {left, top, left + kRectWidth, top + kRectHeight};
  }

  // One tick: every rectangle rises, the one that left at the top coming in at the bottom.
  void Rise() {
    for (int& climbed : climbed_) climbed = (climbed + kRise) % Period();
  }

 private:
  static std::size_t Slot(int i) { return static_cast<std::size_t>(i); }
  int Period() const { return height_ + kRectHeight; }

  int height_;
  std::array<int, kRectangles> left_{};
  std::array<int, kRectangles> climbed_{};  // how far each has risen from below the screen
};

// The part of `was` that `now` does not cover, for two rectangles over the same columns.
inline Rect Uncovered(const Rect& was, const Rect& now) {
  if (now.bottom <= was.top || now.top >= was.bottom) return was;
  if (now.top <= was.top) return {was.left, std::max(now.bottom, was.top), was.right, was.bottom};
  return {was.left, was.top, was.right, now.top};
}

}  // namespace tavik::baseline
