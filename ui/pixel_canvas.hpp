#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "assets/bitmap_reader.hpp"
#include "ui/canvas.hpp"
#include "ui/geometry.hpp"

namespace tavik::ui {

// A canvas in plain memory, with no display behind it, standing for a window that only Present
// changes. Tests read the window to see exactly what a real window would show; the benchmark
// composes into it.
//
// Each area is composed off-screen in a scratch buffer of its own size, the way the compositor
// draws (a Fill of the whole area, then Draws within it), so that composing stays in the cache
// however large the window is; Present copies the scratch areas to the window. A Draw outside
// the area last filled is a std::logic_error: it would not be presented.
class PixelCanvas final : public Canvas {
 public:
  // `images` must outlive the canvas. The window starts black (0), a colour the saver never
  // paints, so an area that was never presented shows up.
  PixelCanvas(int width, int height, std::span<const assets::Image> images);

  void Fill(const Rect& area, std::uint32_t rgb) override;
  void Draw(int image_id, int x, int y, const Rect& clip) override;
  void Present(std::span<const Rect> areas) override;

  int Width() const { return width_; }
  int Height() const { return height_; }
  // The window's pixel at (x, y), 0x00RRGGBB.
  std::uint32_t At(int x, int y) const;
  // The whole window, row by row, top row first.
  std::span<const std::uint32_t> Window() const { return window_; }
  int PresentCalls() const { return present_calls_; }
  const std::vector<Rect>& LastPresented() const { return last_presented_; }

 private:
  Rect Bounds() const { return {0, 0, width_, height_}; }
  struct Scratch {
    Rect area;
    std::vector<std::uint32_t> pixels;
  };

  int width_;
  int height_;
  std::span<const assets::Image> images_;
  std::vector<Scratch> scratch_;  // the areas composed since the last Present
  std::size_t used_ = 0;          // how many of them; the rest are kept for their memory
  std::vector<std::uint32_t> window_;
  int present_calls_ = 0;
  std::vector<Rect> last_presented_;
};

}  // namespace tavik::ui
