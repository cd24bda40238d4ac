#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>
#include <vector>
#include <cstdint>
#include <span>

#include "assets/bitmap_reader.hpp"
#include "ui/paint/canvas.hpp"
#include "ui/paint/geometry.hpp"

namespace tavik::ui::win32 {

// The compositor's canvas on GDI: a memory DC holding a bitmap the size of the window, into
// which areas are filled and the bubble images blitted; Present only marks those areas of the
// window invalid, and the window's WM_PAINT copies them from here with PaintTo. So the window is
// drawn only in WM_PAINT, from a complete off-screen frame, and never flickers.
class GdiCanvas final : public ui::Canvas {
 public:
  // `window` receives the invalidations; it may be null, for a canvas that is only drawn into.
  // Throws std::runtime_error when GDI cannot make the buffers.
  GdiCanvas(HWND window, int width, int height, std::span<const assets::Image> images);
  GdiCanvas(const GdiCanvas&) = delete;
  GdiCanvas& operator=(const GdiCanvas&) = delete;

  void Fill(const ui::Rect& area, std::uint32_t rgb) override;
  void Draw(int image_id, int x, int y, const ui::Rect& clip) override;
  void Present(std::span<const ui::Rect> areas, Calls calls) override;

  // Copies `area` of the off-screen frame to `target` (the paint DC), at the same place.
  void PaintTo(HDC target, const RECT& area) const;

  // The off-screen frame, for reading back.
  HDC Frame() const { return frame_->Dc(); }

 private:
  struct DeleteObjectOf {
    void operator()(HGDIOBJ object) const { DeleteObject(object); }
  };
  struct DeleteDcOf {
    void operator()(HDC dc) const { DeleteDC(dc); }
  };
  using OwnedBitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, DeleteObjectOf>;
  using OwnedBrush = std::unique_ptr<std::remove_pointer_t<HBRUSH>, DeleteObjectOf>;
  using OwnedDc = std::unique_ptr<std::remove_pointer_t<HDC>, DeleteDcOf>;

  // A memory DC with one bitmap selected into it; the bitmap is selected out again before
  // either is deleted.
  class Surface {
   public:
    // Takes the bitmap; throws std::runtime_error when no DC can be made for it.
    Surface(HDC reference, OwnedBitmap bitmap, int width, int height);
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    HDC Dc() const { return dc_.get(); }
    int Width() const { return width_; }
    int Height() const { return height_; }

   private:
    OwnedBitmap bitmap_;
    OwnedDc dc_;
    HGDIOBJ previous_ = nullptr;
    int width_;
    int height_;
  };
  static std::unique_ptr<Surface> MakeImage(HDC reference, const assets::Image& image);
  HBRUSH BrushFor(std::uint32_t rgb);

  HWND window_;
  ui::Rect bounds_;
  std::unique_ptr<Surface> frame_;
  std::vector<std::unique_ptr<Surface>> images_;
  OwnedBrush brush_;
  std::uint32_t brush_rgb_ = 0;
};

}  // namespace tavik::ui::win32
