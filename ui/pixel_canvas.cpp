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
      window_(Offset(0, height_, width_)) {}

void PixelCanvas::Fill(const Rect& area, std::uint32_t rgb) {
  const Rect r = Intersect(area, Bounds());
  if (r.Empty()) return;
  if (used_ == scratch_.size()) scratch_.emplace_back();
  Scratch& scratch = scratch_[used_++];
  scratch.area = r;
  scratch.pixels.assign(static_cast<std::size_t>(r.Width()) * static_cast<std::size_t>(r.Height()),
                        rgb);
}

void PixelCanvas::Draw(int image_id, int x, int y, const Rect& clip) {
  if (image_id < 0 || image_id >= static_cast<int>(images_.size())) {
    throw std::out_of_range("no such image");
  }
  const assets::Image& image = images_[static_cast<std::size_t>(image_id)];
  const Rect r = Intersect(Intersect(clip, Bounds()), {x, y, x + image.width, y + image.height});
  if (r.Empty()) return;
  if (used_ == 0 || Intersect(r, scratch_[used_ - 1].area) != r) {
    throw std::logic_error("a draw outside the area being composed");
  }
  Scratch& scratch = scratch_[used_ - 1];
  const Rect& a = scratch.area;
  for (int row = r.top; row < r.bottom; ++row) {
    const auto source = image.pixels.begin() +
                        static_cast<std::ptrdiff_t>(Offset(r.left - x, row - y, image.width));
    std::copy_n(source, r.Width(),
                scratch.pixels.begin() +
                    static_cast<std::ptrdiff_t>(Offset(r.left - a.left, row - a.top, a.Width())));
  }
}

void PixelCanvas::Present(std::span<const Rect> areas) {
  ++present_calls_;
  last_presented_.assign(areas.begin(), areas.end());
  // Only what was composed and asked for reaches the window.
  for (std::size_t i = 0; i < used_; ++i) {
    const Scratch& scratch = scratch_[i];
    const Rect& a = scratch.area;
    for (const Rect& area : areas) {
      const Rect r = Intersect(area, a);
      for (int y = r.top; y < r.bottom; ++y) {
        std::copy_n(scratch.pixels.begin() + static_cast<std::ptrdiff_t>(
                                                  Offset(r.left - a.left, y - a.top, a.Width())),
                    r.Width(), window_.begin() + static_cast<std::ptrdiff_t>(Offset(r.left, y, width_)));
      }
    }
  }
  used_ = 0;
}

std::uint32_t PixelCanvas::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) throw std::out_of_range("outside the window");
  return window_[Offset(x, y, width_)];
}

}  // namespace tavik::ui
