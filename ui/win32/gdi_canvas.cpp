#include "ui/win32/gdi_canvas.hpp"

#include <cstring>
#include <stdexcept>

namespace tavik::win32 {

namespace {

// 0x00RRGGBB to GDI's colour word, which holds red in its lowest byte.
COLORREF ToColorRef(std::uint32_t rgb) {
  return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

RECT ToRect(const ui::Rect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

}  // namespace

GdiCanvas::GdiCanvas(HWND window, int width, int height, std::span<const assets::Image> images)
    : window_(window), bounds_{0, 0, width, height} {
  if (width <= 0 || height <= 0) throw std::runtime_error("the window has no area");
  if (images.size() > images_.size()) throw std::logic_error("too many images for the canvas");
  HDC screen = GetDC(nullptr);
  if (screen == nullptr) throw std::runtime_error("cannot reach the display");
  try {
    frame_.dc = CreateCompatibleDC(screen);
    // A bitmap compatible with the screen, so that the copy to the window needs no conversion.
    frame_.bitmap = frame_.dc ? CreateCompatibleBitmap(screen, width, height) : nullptr;
    if (frame_.bitmap == nullptr) throw std::runtime_error("cannot make the window's buffer");
    frame_.previous = SelectObject(frame_.dc, frame_.bitmap);
    frame_.width = width;
    frame_.height = height;
    frame_dc_ = frame_.dc;
    for (const assets::Image& image : images) {
      images_[static_cast<std::size_t>(image_count_)] = MakeImage(screen, image);
      ++image_count_;
    }
  } catch (...) {
    for (int i = 0; i < image_count_; ++i) Release(images_[static_cast<std::size_t>(i)]);
    Release(frame_);
    ReleaseDC(nullptr, screen);
    throw;
  }
  ReleaseDC(nullptr, screen);
}

GdiCanvas::~GdiCanvas() {
  for (int i = 0; i < image_count_; ++i) Release(images_[static_cast<std::size_t>(i)]);
  Release(frame_);
  if (brush_ != nullptr) DeleteObject(brush_);
}

GdiCanvas::Surface GdiCanvas::MakeImage(HDC reference, const assets::Image& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) {
    throw std::runtime_error("a bubble image has no pixels");
  }
  // A top-down 32-bit DIB: each pixel is the little-endian word 0x00RRGGBB, that is the bytes
  // blue, green, red, 0, which is exactly the image's own layout.
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = image.width;
  info.bmiHeader.biHeight = -image.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  Surface surface;
  void* bits = nullptr;
  surface.bitmap = CreateDIBSection(reference, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (surface.bitmap == nullptr || bits == nullptr) {
    Release(surface);
    throw std::runtime_error("cannot make a bubble image");
  }
  std::memcpy(bits, image.pixels.data(), image.pixels.size() * sizeof(std::uint32_t));
  surface.dc = CreateCompatibleDC(reference);
  if (surface.dc == nullptr) {
    Release(surface);
    throw std::runtime_error("cannot make a bubble image");
  }
  surface.previous = SelectObject(surface.dc, surface.bitmap);
  surface.width = image.width;
  surface.height = image.height;
  return surface;
}

void GdiCanvas::Release(Surface& surface) {
  if (surface.dc != nullptr && surface.previous != nullptr) SelectObject(surface.dc, surface.previous);
  if (surface.bitmap != nullptr) DeleteObject(surface.bitmap);
  if (surface.dc != nullptr) DeleteDC(surface.dc);
  surface = Surface{};
}

HBRUSH GdiCanvas::BrushFor(std::uint32_t rgb) {
  // The saver fills with one colour only, so one brush is kept and remade only on a change.
  if (brush_ == nullptr || brush_rgb_ != rgb) {
    HBRUSH brush = CreateSolidBrush(ToColorRef(rgb));
    if (brush == nullptr) throw std::runtime_error("cannot make a brush");
    if (brush_ != nullptr) DeleteObject(brush_);
    brush_ = brush;
    brush_rgb_ = rgb;
  }
  return brush_;
}

void GdiCanvas::Fill(const ui::Rect& area, std::uint32_t rgb) {
  const ui::Rect r = ui::Intersect(area, bounds_);
  if (r.Empty()) return;
  const RECT rect = ToRect(r);
  FillRect(frame_.dc, &rect, BrushFor(rgb));
}

void GdiCanvas::Draw(int image_id, int x, int y, const ui::Rect& clip) {
  if (image_id < 0 || image_id >= image_count_) throw std::out_of_range("no such image");
  const Surface& image = images_[static_cast<std::size_t>(image_id)];
  const ui::Rect placed{x, y, x + image.width, y + image.height};
  const ui::Rect r = ui::Intersect(ui::Intersect(placed, clip), bounds_);
  if (r.Empty()) return;
  BitBlt(frame_.dc, r.left, r.top, r.Width(), r.Height(), image.dc, r.left - x, r.top - y, SRCCOPY);
}

void GdiCanvas::Present(std::span<const ui::Rect> areas) {
  if (window_ == nullptr) return;
  for (const ui::Rect& area : areas) {
    const RECT rect = ToRect(area);
    InvalidateRect(window_, &rect, FALSE);
  }
}

void GdiCanvas::PaintTo(HDC target, const RECT& area) const {
  BitBlt(target, area.left, area.top, area.right - area.left, area.bottom - area.top, frame_.dc,
         area.left, area.top, SRCCOPY);
}

}  // namespace tavik::win32
