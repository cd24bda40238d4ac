#include "ui/x11/pixmap_canvas.hpp"

#include <X11/Xutil.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace tavik::ui::x11 {

namespace {

short Short(int value) { return static_cast<short>(value); }
unsigned short UShort(int value) { return static_cast<unsigned short>(value); }
unsigned int Size(int value) { return static_cast<unsigned int>(value); }

// Whether two non-empty rectangles share a pixel: the cheap test that rules out most calls
// for a tile before the overlap itself is worked out.
bool Overlap(const Rect& a, const Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// XDestroyImage is a macro, so it cannot be named as a deleter itself.
struct DestroyImage {
  void operator()(XImage* image) const { XDestroyImage(image); }
};

}  // namespace

PixmapCanvas::PixmapCanvas(Display* display, Window window, int width, int height,
                           ScreenColours& colours, std::span<const assets::Image> images)
    : display_(display), window_(window), bounds_{0, 0, width, height}, colour_(colours) {
  const auto depth = static_cast<unsigned int>(colour_.depth());
  XGCValues values{};
  // Copies between drawables of ours never need the server to report obscured areas; with
  // the default every copy would queue a NoExpose event.
  values.graphics_exposures = False;
  values.foreground = gc_pixel_;
  gc_ = OwnedGC(display_, XCreateGC(display_, window_, GCGraphicsExposures | GCForeground, &values));
  scratch_ = OwnedPixmap(display_, XCreatePixmap(display_, window_, kScratchSide, kScratchSide, depth));

  for (const assets::Image& image : images) {
    // XDestroyImage frees the pixel data too, which is why they come from malloc.
    const std::unique_ptr<XImage, DestroyImage> upload(
        XCreateImage(display_, colour_.visual(), depth, ZPixmap, 0, nullptr,
                     Size(image.width), Size(image.height), 32, 0));
    if (!upload) throw std::runtime_error("cannot make an X image");
    upload->data = static_cast<char*>(
        std::malloc(static_cast<std::size_t>(upload->bytes_per_line) * Size(image.height)));
    if (upload->data == nullptr) throw std::bad_alloc();
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        XPutPixel(upload.get(), x, y,
                  colour_.Pixel(image.pixels[static_cast<std::size_t>(y * image.width + x)]));
      }
    }
    OwnedPixmap pixmap(display_, XCreatePixmap(display_, window_, Size(image.width),
                                               Size(image.height), depth));
    XPutImage(display_, pixmap.Get(), gc_.Get(), upload.get(), 0, 0, 0, 0, Size(image.width),
              Size(image.height));
    images_.push_back(std::move(pixmap));
  }
}

void PixmapCanvas::Fill(const Rect& area, std::uint32_t rgb) {
  const Rect r = Intersect(area, bounds_);
  if (!r.Empty()) calls_.push_back({r, -1, 0, 0, colour_.Pixel(rgb)});
}

void PixmapCanvas::Draw(int image_id, int x, int y, const Rect& clip) {
  if (image_id < 0 || image_id >= static_cast<int>(images_.size())) {
    throw std::out_of_range("no such image");
  }
  const Rect r = Intersect(clip, bounds_);
  if (!r.Empty()) calls_.push_back({r, image_id, x, y, 0});
}

void PixmapCanvas::Present(std::span<const Rect> areas) {
  for (const Rect& presented : areas) {
    const Rect area = Intersect(presented, bounds_);
    if (area.Empty()) continue;
    for (int top = area.top; top < area.bottom; top += kScratchSide) {
      for (int left = area.left; left < area.right; left += kScratchSide) {
        ComposeTile(Intersect(area, {left, top, left + kScratchSide, top + kScratchSide}));
      }
    }
  }
  calls_.clear();
}

// Replays the calls that touch `tile` into the scratch, shifted so that the tile's corner is
// the scratch's, then copies the scratch to the tile's place on the window.
void PixmapCanvas::ComposeTile(const Rect& tile) {
  for (const Call& call : calls_) {
    if (!Overlap(call.area, tile)) continue;
    const Rect r = Intersect(call.area, tile);
    const int to_x = r.left - tile.left;
    const int to_y = r.top - tile.top;
    if (call.image < 0) {
      // Fills of one colour in a row go as one request; the first of another colour, or a
      // Draw, sends them first, so that the order of the calls is kept.
      if (!fills_.empty() && call.pixel != fill_pixel_) SendFills();
      fill_pixel_ = call.pixel;
      fills_.push_back({Short(to_x), Short(to_y), UShort(r.Width()), UShort(r.Height())});
    } else {
      SendFills();
      XCopyArea(display_, images_[static_cast<std::size_t>(call.image)].Get(), scratch_.Get(), gc_.Get(),
                r.left - call.x, r.top - call.y, Size(r.Width()), Size(r.Height()), to_x, to_y);
    }
  }
  SendFills();
  XCopyArea(display_, scratch_.Get(), window_, gc_.Get(), 0, 0, Size(tile.Width()), Size(tile.Height()),
            tile.left, tile.top);
}

void PixmapCanvas::SendFills() {
  if (fills_.empty()) return;
  if (fill_pixel_ != gc_pixel_) {
    XSetForeground(display_, gc_.Get(), fill_pixel_);
    gc_pixel_ = fill_pixel_;
  }
  XFillRectangles(display_, scratch_.Get(), gc_.Get(), fills_.data(), static_cast<int>(fills_.size()));
  fills_.clear();
}

}  // namespace tavik::ui::x11
