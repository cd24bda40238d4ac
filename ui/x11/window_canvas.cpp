#include "ui/x11/window_canvas.hpp"

#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace tavik::ui::x11 {

namespace {

short Short(int value) { return static_cast<short>(value); }
unsigned short UShort(int value) { return static_cast<unsigned short>(value); }
unsigned int Size(int value) { return static_cast<unsigned int>(value); }

// XDestroyImage is a macro, so it cannot be named as a deleter itself.
struct DestroyImage {
  void operator()(XImage* image) const { XDestroyImage(image); }
};

}  // namespace

WindowCanvas::WindowCanvas(Display* display, Window window, int width, int height,
                           ScreenColours& colours, std::span<const assets::Image> images)
    : display_(display), window_(window), bounds_{0, 0, width, height}, colour_(colours) {
  const auto depth = static_cast<unsigned int>(colour_.depth());
  XGCValues values{};
  // A copy from an image pixmap never has an obscured source to report; with the default
  // every copy would queue a NoExpose event.
  values.graphics_exposures = False;
  values.foreground = gc_pixel_;
  gc_ = OwnedGC(display_, XCreateGC(display_, window_, GCGraphicsExposures | GCForeground, &values));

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
                  colour_.Pixel(image.pixels[assets::Offset(x, y, image.width)]));
      }
    }
    OwnedPixmap pixmap(display_, XCreatePixmap(display_, window_, Size(image.width),
                                               Size(image.height), depth));
    XPutImage(display_, pixmap.Get(), gc_.Get(), upload.get(), 0, 0, 0, 0, Size(image.width),
              Size(image.height));
    images_.push_back({std::move(pixmap), image.width, image.height});
  }
}

void WindowCanvas::Fill(const Rect& area, std::uint32_t rgb) {
  const Rect r = Intersect(area, bounds_);
  if (r.Empty()) return;
  // A frame's fills are nearly all of the one ground colour, which need not be looked up again
  // for each.
  if (!fill_colour_ || fill_colour_->first != rgb) fill_colour_.emplace(rgb, colour_.Pixel(rgb));
  calls_.push_back({r, -1, 0, 0, fill_colour_->second});
}

void WindowCanvas::Draw(int image_id, int x, int y, const Rect& clip) {
  // Only where the image stands: a clip wider than the image must not hide what lies beside it.
  const Image& image = ImageOf(images_, image_id);
  const Rect r = Intersect(Intersect(clip, bounds_), {x, y, x + image.width, y + image.height});
  if (!r.Empty()) calls_.push_back({r, image_id, x, y, 0});
}

void WindowCanvas::Present(std::span<const Rect> areas, Calls calls) {
  pixels_written_ = 0;
  if (calls == Calls::kDisjoint) {
    // The compositor's: each call is sent as it stands, there being nothing to take out.
    for (const Call& call : calls_) Send(call, call.area);
    SendFills();
    calls_.clear();
    return;
  }
  PresentedAreas presented(areas);
  const auto send_within_areas = [&](const Call& call, const Rect& part) {
    presented.Within(part, [&](const Rect& piece) { Send(call, piece); });
  };
  MarkOverpainted();
  for (std::size_t i = 0; i < calls_.size(); ++i) {
    const Call& call = calls_[i];
    if (!overpainted_[i]) {
      send_within_areas(call, call.area);
      continue;
    }
    // What a later call paints over is left out, so that no pixel shows a colour it does not
    // end with.
    parts_.assign(1, call.area);
    for (std::size_t later = i + 1; later < calls_.size() && !parts_.empty(); ++later) {
      Subtract(parts_, calls_[later].area, spare_);
    }
    for (const Rect& part : parts_) send_within_areas(call, part);
  }
  SendFills();
  calls_.clear();
}

// Which calls a later one paints over in part: the calls in order of their left edges, each set
// only against those that begin left of its right edge.
void WindowCanvas::MarkOverpainted() {
  by_left_.resize(calls_.size());
  for (std::size_t i = 0; i < calls_.size(); ++i) by_left_[i] = i;
  std::sort(by_left_.begin(), by_left_.end(), [&](std::size_t a, std::size_t b) {
    return calls_[a].area.left < calls_[b].area.left;
  });
  overpainted_.assign(calls_.size(), false);
  for (std::size_t a = 0; a < by_left_.size(); ++a) {
    const Rect& first = calls_[by_left_[a]].area;
    for (std::size_t b = a + 1; b < by_left_.size(); ++b) {
      const Rect& second = calls_[by_left_[b]].area;
      if (second.left >= first.right) break;
      if (Overlap(first, second)) overpainted_[std::min(by_left_[a], by_left_[b])] = true;
    }
  }
}

void WindowCanvas::Send(const Call& call, const Rect& part) {
  pixels_written_ += static_cast<std::size_t>(part.Width()) * static_cast<std::size_t>(part.Height());
  if (call.image >= 0) {
    XCopyArea(display_, images_[static_cast<std::size_t>(call.image)].pixmap.Get(), window_, gc_.Get(),
              part.left - call.x, part.top - call.y, Size(part.Width()), Size(part.Height()),
              part.left, part.top);
    return;
  }
  auto same = std::find_if(fills_.begin(), fills_.end(),
                           [&](const FillsOfColour& fills) { return fills.pixel == call.pixel; });
  if (same == fills_.end()) same = fills_.insert(fills_.end(), {call.pixel, {}});
  same->rects.push_back({Short(part.left), Short(part.top), UShort(part.Width()), UShort(part.Height())});
}

// The parts sent never overlap, so the fills may go after the copies, one request a colour.
void WindowCanvas::SendFills() {
  for (FillsOfColour& fills : fills_) {
    if (fills.rects.empty()) continue;
    if (fills.pixel != gc_pixel_) {
      XSetForeground(display_, gc_.Get(), fills.pixel);
      gc_pixel_ = fills.pixel;
    }
    XFillRectangles(display_, window_, gc_.Get(), fills.rects.data(), static_cast<int>(fills.rects.size()));
    fills.rects.clear();
  }
}

}  // namespace tavik::ui::x11
