/*
 * Keeps the whole picture in an off-screen bitmap as large as the window, so that a repaint is a
 * plain copy. The constructor makes that frame and turns each image into a bitmap selected into a
 * memory DC of its own. Fill and Draw change only the frame, clipped to its bounds. Present then
 * marks areas of the window as stale, and PaintTo copies the frame to the DC it is handed, so
 * drawing has to come before the paint that should show it.
 */
#include "ui/win32/gdi_canvas.hpp"

#include <cstring>
#include <stdexcept>
#include <utility>

namespace tavik::ui::win32 {

namespace {

// 0x00RRGGBB to GDI's colour word, which holds red in its lowest byte.
COLORREF ToColorRef(std::uint32_t rgb) {
  // For example 0x00112233 gives red 0x11, green 0x22 and blue 0x33, packed as 0x00332211.
  return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

RECT ToRect(const ui::Rect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

}  // namespace

GdiCanvas::Surface::Surface(HDC reference, OwnedBitmap bitmap, int width, int height)
    : bitmap_(std::move(bitmap)), dc_(CreateCompatibleDC(reference)), width_(width), height_(height) {
  if (!bitmap_ || !dc_) throw std::runtime_error("cannot make a drawing surface");
  previous_ = SelectObject(dc_.get(), bitmap_.get());
}

// GDI does not delete a bitmap that is still selected into a DC, so the DC's first bitmap goes
// back in before the members are released.
GdiCanvas::Surface::~Surface() {
  if (previous_ != nullptr) SelectObject(dc_.get(), previous_);
}

GdiCanvas::GdiCanvas(HWND window, int width, int height, std::span<const assets::Image> images)
    : window_(window), bounds_{0, 0, width, height} {
  if (width <= 0 || height <= 0) throw std::runtime_error("the window has no area");
  struct ReleaseScreen {
    void operator()(HDC dc) const { ReleaseDC(nullptr, dc); }
  };
  // A DC from GetDC is borrowed and goes back through ReleaseDC, here also when a later step
  // throws.
  const std::unique_ptr<std::remove_pointer_t<HDC>, ReleaseScreen> screen(GetDC(nullptr));
  if (!screen) throw std::runtime_error("cannot reach the display");
  // A bitmap compatible with the screen, so that the copy to the window needs no conversion.
  OwnedBitmap frame(CreateCompatibleBitmap(screen.get(), width, height));
  if (!frame) throw std::runtime_error("cannot make the window's buffer");
  frame_ = std::make_unique<Surface>(screen.get(), std::move(frame), width, height);
  for (const assets::Image& image : images) images_.push_back(MakeImage(screen.get(), image));
}

std::unique_ptr<GdiCanvas::Surface> GdiCanvas::MakeImage(HDC reference, const assets::Image& image) {
  // The memcpy below trusts this count. Both sides are widened before multiplying, so the product
  // cannot overflow an int.
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) {
    throw std::runtime_error("a bubble image has no pixels");
  }
  // A top-down 32-bit DIB: each pixel is the little-endian word 0x00RRGGBB, that is the bytes
  // blue, green, red, 0, which is exactly the image's own layout.
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = image.width;
  // Negative height puts the top row first. Rows of 32-bit pixels need no padding, so one memcpy
  // fills the bitmap.
  info.bmiHeader.biHeight = -image.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  OwnedBitmap bitmap(CreateDIBSection(reference, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!bitmap || bits == nullptr) throw std::runtime_error("cannot make a bubble image");
  std::memcpy(bits, image.pixels.data(), image.pixels.size() * sizeof(std::uint32_t));
  return std::make_unique<Surface>(reference, std::move(bitmap), image.width, image.height);
}

HBRUSH GdiCanvas::BrushFor(std::uint32_t rgb) {
  // The saver fills with one colour only, so one brush is kept and remade only on a change.
  if (!brush_ || brush_rgb_ != rgb) {
    // Made before the old brush is let go, so a failure leaves brush_ and brush_rgb_ still
    // matching.
    OwnedBrush brush(CreateSolidBrush(ToColorRef(rgb)));
    if (!brush) throw std::runtime_error("cannot make a brush");
    brush_ = std::move(brush);
    brush_rgb_ = rgb;
  }
  return brush_.get();
}

void GdiCanvas::Fill(const ui::Rect& area, std::uint32_t rgb) {
  const ui::Rect r = ui::Intersect(area, bounds_);
  if (r.Empty()) return;
  const RECT rect = ToRect(r);
  FillRect(frame_->Dc(), &rect, BrushFor(rgb));
}

void GdiCanvas::Draw(int image_id, int x, int y, const ui::Rect& clip) {
  const Surface& image = *ImageOf(images_, image_id);
  const ui::Rect placed{x, y, x + image.Width(), y + image.Height()};
  const ui::Rect r = ui::Intersect(ui::Intersect(placed, clip), bounds_);
  if (r.Empty()) return;
  // The source offset skips what was clipped away: an image 64 wide at x = -10 with r.left = 0 is
  // read from its column 10.
  BitBlt(frame_->Dc(), r.left, r.top, r.Width(), r.Height(), image.Dc(), r.left - x, r.top - y,
         SRCCOPY);
}

void GdiCanvas::Present(std::span<const ui::Rect> areas, Calls /*calls*/) {
  if (window_ == nullptr) return;
  for (const ui::Rect& area : areas) {
    const RECT rect = ToRect(area);
    // FALSE leaves the background unerased, which would otherwise flicker before the frame is
    // copied over it.
    InvalidateRect(window_, &rect, FALSE);
  }
}

// The frame and the window share coordinates, so the same corner serves as source and target.
void GdiCanvas::PaintTo(HDC target, const RECT& area) const {
  BitBlt(target, area.left, area.top, area.right - area.left, area.bottom - area.top, frame_->Dc(),
         area.left, area.top, SRCCOPY);
}

}  // namespace tavik::ui::win32
