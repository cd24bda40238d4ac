#include "ui/pixel_canvas.hpp"

#include <algorithm>
#include <stdexcept>

namespace tavik::ui {

namespace {

std::size_t Offset(int x, int y, int width) {
  return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
         static_cast<std::size_t>(x);
}

}  // namespace

PixelCanvas::PixelCanvas(int width, int height, std::span<const assets::Image> images)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      images_(images),
      back_(Offset(0, height_, width_)),
      window_(back_.size()) {}

void PixelCanvas::Fill(const Rect& area, std::uint32_t rgb) {
  const Rect r = Intersect(area, Bounds());
  for (int y = r.top; y < r.bottom; ++y) {
    std::fill_n(back_.begin() + static_cast<std::ptrdiff_t>(Offset(r.left, y, width_)),
                r.Width(), rgb);
  }
}

void PixelCanvas::Draw(int image_id, int x, int y, const Rect& clip) {
  if (image_id < 0 || image_id >= static_cast<int>(images_.size())) {
    throw std::out_of_range("no such image");
  }
  const assets::Image& image = images_[static_cast<std::size_t>(image_id)];
  const Rect r = Intersect(Intersect(clip, Bounds()), {x, y, x + image.width, y + image.height});
  for (int row = r.top; row < r.bottom; ++row) {
    const auto source = image.pixels.begin() +
                        static_cast<std::ptrdiff_t>(Offset(r.left - x, row - y, image.width));
    std::copy_n(source, r.Width(),
                back_.begin() + static_cast<std::ptrdiff_t>(Offset(r.left, row, width_)));
  }
}

void PixelCanvas::Present(std::span<const Rect> areas) {
  ++present_calls_;
  last_presented_.assign(areas.begin(), areas.end());
  for (const Rect& area : areas) {
    const Rect r = Intersect(area, Bounds());
    for (int y = r.top; y < r.bottom; ++y) {
      const auto at = static_cast<std::ptrdiff_t>(Offset(r.left, y, width_));
      std::copy_n(back_.begin() + at, r.Width(), window_.begin() + at);
    }
  }
}

std::uint32_t PixelCanvas::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) throw std::out_of_range("outside the window");
  return window_[Offset(x, y, width_)];
}

}  // namespace tavik::ui
