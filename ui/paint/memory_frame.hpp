#pragma once

#include <cstddef>
#include <cstdint>

#include "assets/bitmap_reader.hpp"
#include "ui/paint/geometry.hpp"

namespace tavik::ui {

// Pixels in plain memory that hold `area` of the window, row by row from its top row, each row
// exactly `area.Width()` pixels long. A whole window is a frame at (0, 0); a piece composed on
// its own, or an image placed on the window, is a frame at its own place. Every frame speaks in
// window coordinates, so copying between two of them needs no arithmetic at the caller.
template <typename Pixel>
struct BasicFrame {
  Pixel* pixels = nullptr;
  Rect area;

  // The pixel at window point (x, y), which must lie in the frame.
  Pixel* At(int x, int y) const;
};

using Frame = BasicFrame<std::uint32_t>;
using ConstFrame = BasicFrame<const std::uint32_t>;

using assets::Offset;

// How many pixels a frame of `area` holds.
constexpr std::size_t PixelCount(const Rect& area) {
  return area.Empty() ? 0 : Offset(0, area.Height(), area.Width());
}

template <typename Pixel>
Pixel* BasicFrame<Pixel>::At(int x, int y) const {
  return pixels + Offset(x - area.left, y - area.top, area.Width());
}

// `image` standing with its top-left corner at window point (x, y).
ConstFrame ImageAt(const assets::Image& image, int x, int y);

// Sets the part of `area` inside `to` to `pixel`.
void Fill(const Frame& to, const Rect& area, std::uint32_t pixel);

// Copies the part of `area` that lies in both frames from `from` to `to`.
void Copy(const ConstFrame& from, const Frame& to, const Rect& area);

// A canvas's Draw: `image` with its top-left corner at (x, y), only inside `clip`, copied into
// the frame that `into(part)` gives for the part it covers, which must hold that part. Where it
// covers nothing, no frame is asked for.
template <typename Into>
void DrawImage(const assets::Image& image, int x, int y, const Rect& clip, Into&& into) {
  const ConstFrame placed = ImageAt(image, x, y);
  const Rect part = Intersect(clip, placed.area);
  if (!part.Empty()) Copy(placed, into(part), part);
}

}  // namespace tavik::ui
