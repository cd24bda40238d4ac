#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <span>

#include "assets/bitmap_reader.hpp"
#include "ui/canvas.hpp"
#include "ui/geometry.hpp"

namespace tavik::win32 {

// The compositor's canvas on GDI: a memory DC holding a bitmap the size of the window, into
// which areas are filled and the bubble images blitted; Present only marks those areas of the
// window invalid, and the window's WM_PAINT copies them from here with PaintTo. So the window is
// drawn only in WM_PAINT, from a complete off-screen frame, and never flickers.
class GdiCanvas final : public ui::Canvas {
 public:
  // `window` receives the invalidations; it may be null, for a canvas that is only drawn into.
  // Throws std::runtime_error when GDI cannot make the buffers.
  GdiCanvas(HWND window, int width, int height, std::span<const assets::Image> images);
  ~GdiCanvas() override;
  GdiCanvas(const GdiCanvas&) = delete;
  GdiCanvas& operator=(const GdiCanvas&) = delete;

  void Fill(const ui::Rect& area, std::uint32_t rgb) override;
  void Draw(int image_id, int x, int y, const ui::Rect& clip) override;
  void Present(std::span<const ui::Rect> areas) override;

  // Copies `area` of the off-screen frame to `target` (the paint DC), at the same place.
  void PaintTo(HDC target, const RECT& area) const;

  // The off-screen frame, for reading back.
  HDC Frame() const { return frame_dc_; }

 private:
  // A memory DC with one bitmap selected into it; the bitmap is selected out again before
  // either is deleted.
  struct Surface {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    int width = 0;
    int height = 0;
  };
  static Surface MakeImage(HDC reference, const assets::Image& image);
  static void Release(Surface& surface);
  HBRUSH BrushFor(std::uint32_t rgb);

  HWND window_;
  ui::Rect bounds_;
  HDC frame_dc_ = nullptr;
  Surface frame_;
  std::array<Surface, 2> images_{};
  int image_count_ = 0;
  HBRUSH brush_ = nullptr;
  std::uint32_t brush_rgb_ = 0;
};

}  // namespace tavik::win32
