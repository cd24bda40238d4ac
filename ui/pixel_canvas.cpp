/*
 * Paints into pieces of one shared scratch buffer and shows them when Present copies them to the
 * window. Fill and Draw reduce their rectangle to the visible part, and an empty part takes no
 * piece. Present takes the pieces in painting order, so later ones cover earlier ones, and then
 * releases them all by resetting the counter.
 */
#include "ui/pixel_canvas.hpp"

#include <algorithm>
#include <stdexcept>

namespace tavik::ui {

PixelCanvas::PixelCanvas(int width, int height, std::span<const assets::Image> images)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      images_(images),
      window_(PixelCount(Bounds())) {}

Frame PixelCanvas::AddPiece(const Rect& area) {
  const std::size_t size = PixelCount(area);
  if (scratch_used_ + size > scratch_.size()) scratch_.resize(scratch_used_ + size);
  // Stored as an offset because growing scratch_ may move its pixels.
  pieces_.push_back({area, scratch_used_});
  scratch_used_ += size;
  return {scratch_.data() + pieces_.back().offset, area};
}

void PixelCanvas::Fill(const Rect& area, std::uint32_t rgb) {
  const Rect r = Intersect(area, Bounds());
  if (!r.Empty()) ui::Fill(AddPiece(r), r, rgb);
}

void PixelCanvas::Draw(int image_id, int x, int y, const Rect& clip) {
  if (image_id < 0 || image_id >= static_cast<int>(images_.size())) {
    throw std::out_of_range("no such image");
  }
  const ConstFrame image = ImageAt(images_[static_cast<std::size_t>(image_id)], x, y);
  const Rect r = Intersect(Intersect(clip, Bounds()), image.area);
  if (!r.Empty()) Copy(image, AddPiece(r), r);
}

void PixelCanvas::Present(std::span<const Rect> areas, Calls /*calls*/) {
  ++present_calls_;
  last_presented_.assign(areas.begin(), areas.end());
  // A piece usually lies within one area, and pieces come in about the order of the areas, so
  // the search for its area starts where the last one was found.
  std::size_t hint = 0;
  const Frame window{window_.data(), Bounds()};
  for (const Piece& piece : pieces_) {
    const ConstFrame pixels{scratch_.data() + piece.offset, piece.area};
    bool whole = false;
    for (std::size_t n = 0; n < areas.size() && !whole; ++n) {
      // Wraps round: with three areas and hint 2 the order is 2, 0, 1. With no areas the loop is
      // not entered, so the remainder never divides by zero.
      const std::size_t i = (hint + n) % areas.size();
      if (Contains(areas[i], piece.area)) {
        Copy(pixels, window, piece.area);
        hint = i;
        whole = true;
      }
    }
    if (whole) continue;
    // No single area holds the piece, so it is copied in parts; where areas overlap, the same
    // pixels are simply written twice.
    for (const Rect& area : areas) {
      const Rect part = Intersect(area, piece.area);
      if (!part.Empty()) Copy(pixels, window, part);
    }
  }
  pieces_.clear();
  scratch_used_ = 0;
}

std::uint32_t PixelCanvas::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) throw std::out_of_range("outside the window");
  return window_[Offset(x, y, width_)];
}

}  // namespace tavik::ui
