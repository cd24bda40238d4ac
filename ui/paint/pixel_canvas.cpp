/*
 * Queues painting in off-screen pieces and lets only Present write to the window. Fill and Draw
 * clip to the window, reserve a piece through AddPiece and set every pixel of it, so what an
 * earlier round left in the scratch buffer never shows. Present goes through the pieces in
 * painting order, then empties the queue while the buffer keeps its size.
 */
#include "ui/paint/pixel_canvas.hpp"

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
  // An offset, not a pointer, is kept: a later resize may move the buffer, which also invalidates
  // the frame returned here.
  pieces_.push_back({area, scratch_used_});
  scratch_used_ += size;
  return {scratch_.data() + pieces_.back().offset, area};
}

void PixelCanvas::Fill(const Rect& area, std::uint32_t rgb) {
  const Rect r = Intersect(area, Bounds());
  if (!r.Empty()) ui::Fill(AddPiece(r), r, rgb);
}

void PixelCanvas::Draw(int image_id, int x, int y, const Rect& clip) {
  DrawImage(ImageOf(images_, image_id), x, y, Intersect(clip, Bounds()),
            [&](const Rect& part) { return AddPiece(part); });
}

void PixelCanvas::Present(std::span<const Rect> areas, Calls /*calls*/) {
  ++present_calls_;
  last_presented_.assign(areas.begin(), areas.end());
  PresentedAreas presented(areas);
  const Frame window{window_.data(), Bounds()};
  for (const Piece& piece : pieces_) {
    const ConstFrame pixels{scratch_.data() + piece.offset, piece.area};
    presented.Within(piece.area, [&](const Rect& part) { Copy(pixels, window, part); });
  }
  pieces_.clear();
  scratch_used_ = 0;
}

std::uint32_t PixelCanvas::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) throw std::out_of_range("outside the window");
  return window_[Offset(x, y, width_)];
}

}  // namespace tavik::ui
