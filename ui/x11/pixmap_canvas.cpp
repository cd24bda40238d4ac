#include "ui/x11/pixmap_canvas.hpp"

#include <X11/Xutil.h>

#include <cstdlib>
#include <stdexcept>

namespace tavik::ui::x11 {

namespace {

short Short(int value) { return static_cast<short>(value); }
unsigned short UShort(int value) { return static_cast<unsigned short>(value); }
unsigned int Size(int value) { return static_cast<unsigned int>(value); }

}  // namespace

TrueColour::TrueColour(const Visual* visual) {
  if (visual == nullptr || (visual->c_class != TrueColor && visual->c_class != DirectColor)) {
    throw std::runtime_error("the X display has no true-colour visual");
  }
  red_ = Of(visual->red_mask);
  green_ = Of(visual->green_mask);
  blue_ = Of(visual->blue_mask);
}

TrueColour::Channel TrueColour::Of(unsigned long mask) {
  Channel c;
  c.mask = mask;
  while (mask != 0 && (mask & 1UL) == 0) {
    mask >>= 1;
    ++c.shift;
  }
  c.max = mask;
  return c;
}

unsigned long TrueColour::Pixel(std::uint32_t rgb) const {
  const auto scale = [](std::uint32_t value, const Channel& c) {
    return (((value & 0xFFU) * c.max + 127) / 255) << c.shift & c.mask;
  };
  return scale(rgb >> 16, red_) | scale(rgb >> 8, green_) | scale(rgb, blue_);
}

PixmapCanvas::PixmapCanvas(Display* display, Window window, int width, int height,
                           std::span<const assets::Image> images)
    : display_(display),
      window_(window),
      bounds_{0, 0, width, height},
      colour_(DefaultVisual(display, DefaultScreen(display))) {
  const int screen = DefaultScreen(display_);
  const auto depth = static_cast<unsigned int>(DefaultDepth(display_, screen));
  XGCValues values{};
  // Copies between drawables of ours never need the server to report obscured areas; with
  // the default every copy would queue a NoExpose event.
  values.graphics_exposures = False;
  draw_gc_ = XCreateGC(display_, window_, GCGraphicsExposures, &values);
  present_gc_ = XCreateGC(display_, window_, GCGraphicsExposures, &values);
  back_ = XCreatePixmap(display_, window_, Size(width), Size(height), depth);

  for (const assets::Image& image : images) {
    XImage* upload = XCreateImage(display_, DefaultVisual(display_, screen), depth, ZPixmap, 0,
                                  nullptr, Size(image.width), Size(image.height), 32, 0);
    if (upload == nullptr) throw std::runtime_error("cannot make an X image");
    upload->data = static_cast<char*>(
        std::malloc(static_cast<std::size_t>(upload->bytes_per_line) * Size(image.height)));
    if (upload->data == nullptr) {
      XDestroyImage(upload);
      throw std::bad_alloc();
    }
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        XPutPixel(upload, x, y,
                  colour_.Pixel(image.pixels[static_cast<std::size_t>(y * image.width + x)]));
      }
    }
    const Pixmap pixmap =
        XCreatePixmap(display_, window_, Size(image.width), Size(image.height), depth);
    XPutImage(display_, pixmap, draw_gc_, upload, 0, 0, 0, 0, Size(image.width),
              Size(image.height));
    XDestroyImage(upload);  // frees the pixel data too
    images_.push_back(pixmap);
  }
}

PixmapCanvas::~PixmapCanvas() {
  for (Pixmap pixmap : images_) XFreePixmap(display_, pixmap);
  XFreePixmap(display_, back_);
  XFreeGC(display_, present_gc_);
  XFreeGC(display_, draw_gc_);
}

XRectangle PixmapCanvas::ToX(const Rect& area) {
  return {Short(area.left), Short(area.top), UShort(area.Width()), UShort(area.Height())};
}

void PixmapCanvas::Fill(const Rect& area, std::uint32_t rgb) {
  const Rect r = Intersect(area, bounds_);
  if (r.Empty()) return;
  const unsigned long pixel = colour_.Pixel(rgb);
  if (!fills_.empty() && pixel != fill_pixel_) SendFills();
  fill_pixel_ = pixel;
  fills_.push_back(ToX(r));
}

void PixmapCanvas::SendFills() {
  if (fills_.empty()) return;
  XSetForeground(display_, draw_gc_, fill_pixel_);
  XFillRectangles(display_, back_, draw_gc_, fills_.data(), static_cast<int>(fills_.size()));
  fills_.clear();
}

void PixmapCanvas::Draw(int image_id, int x, int y, const Rect& clip) {
  if (image_id < 0 || image_id >= static_cast<int>(images_.size())) {
    throw std::out_of_range("no such image");
  }
  SendFills();
  XCopyArea(display_, images_[static_cast<std::size_t>(image_id)], back_, draw_gc_,
            clip.left - x, clip.top - y, Size(clip.Width()), Size(clip.Height()), clip.left,
            clip.top);
}

void PixmapCanvas::Present(std::span<const Rect> areas) {
  SendFills();
  if (areas.empty()) return;
  clip_.clear();
  Rect all;
  for (const Rect& area : areas) {
    clip_.push_back(ToX(area));
    all = Bound(all, area);
  }
  XSetClipRectangles(display_, present_gc_, 0, 0, clip_.data(), static_cast<int>(clip_.size()),
                     Unsorted);
  XCopyArea(display_, back_, window_, present_gc_, all.left, all.top, Size(all.Width()),
            Size(all.Height()), all.left, all.top);
}

}  // namespace tavik::ui::x11
