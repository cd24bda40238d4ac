#include "ui/pixel_canvas.hpp"

#include <algorithm>
#include <stdexcept>

namespace tavik::ui {

namespace {

std::size_t Offset(int x, int y, int width) {
  return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
         static_cast<std::size_t>(x);
}

bool Contains(const Rect& outer, const Rect& inner) { return Intersect(outer, inner) == inner; }

}  // namespace

PixelCanvas::PixelCanvas(int width, int height, std::span<const assets::Image> images)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      images_(images),
      window_(Offset(0, height_, width_)) {}

std::uint32_t* PixelCanvas::AddPiece(const Rect& area) {
  const std::size_t size =
      static_cast<std::size_t>(area.Width()) * static_cast<std::size_t>(area.Height());
  if (scratch_used_ + size > scratch_.size()) scratch_.resize(scratch_used_ + size);
  pieces_.push_back({area, scratch_used_});
  scratch_used_ += size;
  return scratch_.data() + pieces_.back().offset;
}

void PixelCanvas::Fill(const Rect& area, std::uint32_t rgb) {
  const Rect r = Intersect(area, Bounds());
  if (r.Empty()) return;
  std::uint32_t* pixels = AddPiece(r);
  // One row by hand, the others copied from it: a copy is much faster than a fill of words.
  const auto row = static_cast<std::size_t>(r.Width());
  std::fill_n(pixels, row, rgb);
  for (int y = 1; y < r.Height(); ++y) std::copy_n(pixels, row, pixels + row * static_cast<std::size_t>(y));
}

void PixelCanvas::Draw(int image_id, int x, int y, const Rect& clip) {
  if (image_id < 0 || image_id >= static_cast<int>(images_.size())) {
    throw std::out_of_range("no such image");
  }
  const assets::Image& image = images_[static_cast<std::size_t>(image_id)];
  const Rect r = Intersect(Intersect(clip, Bounds()), {x, y, x + image.width, y + image.height});
  if (r.Empty()) return;
  std::uint32_t* pixels = AddPiece(r);
  for (int row = r.top; row < r.bottom; ++row) {
    std::copy_n(image.pixels.begin() +
                    static_cast<std::ptrdiff_t>(Offset(r.left - x, row - y, image.width)),
                r.Width(), pixels + Offset(0, row - r.top, r.Width()));
  }
}

void PixelCanvas::CopyToWindow(const Rect& piece, const std::uint32_t* pixels, const Rect& part) {
  for (int y = part.top; y < part.bottom; ++y) {
    std::copy_n(pixels + Offset(part.left - piece.left, y - piece.top, piece.Width()),
                part.Width(), window_.begin() + static_cast<std::ptrdiff_t>(Offset(part.left, y, width_)));
  }
}

void PixelCanvas::Present(std::span<const Rect> areas) {
  ++present_calls_;
  last_presented_.assign(areas.begin(), areas.end());
  // A piece usually lies within one area, and pieces come in about the order of the areas, so
  // the search for its area starts where the last one was found.
  std::size_t hint = 0;
  for (const Piece& piece : pieces_) {
    const std::uint32_t* pixels = scratch_.data() + piece.offset;
    bool whole = false;
    for (std::size_t n = 0; n < areas.size() && !whole; ++n) {
      const std::size_t i = (hint + n) % areas.size();
      if (Contains(areas[i], piece.area)) {
        CopyToWindow(piece.area, pixels, piece.area);
        hint = i;
        whole = true;
      }
    }
    if (whole) continue;
    for (const Rect& area : areas) {
      const Rect part = Intersect(area, piece.area);
      if (!part.Empty()) CopyToWindow(piece.area, pixels, part);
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
