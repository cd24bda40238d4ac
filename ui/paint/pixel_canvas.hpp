#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "assets/bitmap_reader.hpp"
#include "ui/paint/canvas.hpp"
#include "ui/paint/geometry.hpp"
#include "ui/paint/memory_frame.hpp"

namespace tavik::ui {

// A canvas in plain memory, with no display behind it, standing for a window that only Present
// changes. Tests read the window to see exactly what a real window would show; the benchmark
// composes into it.
//
// Each Fill and each Draw is composed off-screen into a scratch piece of its own size, so that
// composing stays in the cache however large the window is; Present copies the pieces, in the
// order they were painted, to the window, clipped to the areas it is given. What lies outside
// those areas never reaches the window.
class PixelCanvas final : public Canvas {
 public:
  // `images` must outlive the canvas. The window starts black (0), a colour the saver never
  // paints, so an area that was never presented shows up.
  PixelCanvas(int width, int height, std::span<const assets::Image> images);

  void Fill(const Rect& area, std::uint32_t rgb) override;
  void Draw(int image_id, int x, int y, const Rect& clip) override;
  void Present(std::span<const Rect> areas, Calls calls) override;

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
  // Room for a piece of `area`'s size in scratch_, as a frame at `area`'s place.
  Frame AddPiece(const Rect& area);

  struct Piece {
    Rect area;
    std::size_t offset;  // into scratch_, row by row
  };

  int width_;
  int height_;
  std::span<const assets::Image> images_;
  std::vector<Piece> pieces_;           // painted since the last Present, in painting order
  std::vector<std::uint32_t> scratch_;  // their pixels; only grows, so it is allocated once
  std::size_t scratch_used_ = 0;
  std::vector<std::uint32_t> window_;
  int present_calls_ = 0;
  std::vector<Rect> last_presented_;
};

}  // namespace tavik::ui
