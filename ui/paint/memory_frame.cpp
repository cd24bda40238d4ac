#include "ui/paint/memory_frame.hpp"

#include <algorithm>

namespace tavik::ui {

ConstFrame ImageAt(const assets::Image& image, int x, int y) {
  return {image.pixels.data(), {x, y, x + image.width, y + image.height}};
}

void Fill(const Frame& to, const Rect& area, std::uint32_t pixel) {
  const Rect r = Intersect(area, to.area);
  if (r.Empty()) return;
  // One row by hand, the others copied from it: a copy is much faster than a fill of words.
  const std::uint32_t* first = to.At(r.left, r.top);
  const auto width = static_cast<std::size_t>(r.Width());
  std::fill_n(to.At(r.left, r.top), width, pixel);
  for (int y = r.top + 1; y < r.bottom; ++y) std::copy_n(first, width, to.At(r.left, y));
}

void Copy(const ConstFrame& from, const Frame& to, const Rect& area) {
  const Rect r = Intersect(Intersect(area, from.area), to.area);
  if (r.Empty()) return;
  const auto width = static_cast<std::size_t>(r.Width());
  for (int y = r.top; y < r.bottom; ++y) std::copy_n(from.At(r.left, y), width, to.At(r.left, y));
}

}  // namespace tavik::ui
