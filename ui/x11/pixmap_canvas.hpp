#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <span>
#include <vector>

#include "assets/bitmap_reader.hpp"
#include "ui/canvas.hpp"
#include "ui/x11/screen_colours.hpp"
#include "ui/x11/x_handles.hpp"

namespace tavik::ui::x11 {

// The compositor's drawing carried out by the X server: the two bubble images are uploaded
// once as pixmaps; Fill and Draw only record their calls, and Present composes each area in a
// small scratch pixmap, replaying the recorded calls that touch it, and copies the scratch to
// the window once. The server's cost per tick is mostly cold cache lines of its framebuffers;
// a scratch that stays in cache, rather than a back pixmap the size of the window, leaves only
// the window's own lines cold. An area larger than the scratch is done in tiles, each composed
// whole before it is copied, so nothing half-painted is ever shown.
// What a Present shows is only what was painted since the previous one: the compositor paints
// every pixel it presents.
class PixmapCanvas final : public Canvas {
 public:
  // The window must be of the visual and depth that `colours` chose; both must outlive the
  // canvas.
  PixmapCanvas(Display* display, Window window, int width, int height, ScreenColours& colours,
               std::span<const assets::Image> images);
  PixmapCanvas(const PixmapCanvas&) = delete;
  PixmapCanvas& operator=(const PixmapCanvas&) = delete;

  void Fill(const Rect& area, std::uint32_t rgb) override;
  void Draw(int image_id, int x, int y, const Rect& clip) override;
  void Present(std::span<const Rect> areas) override;

  // The scratch's side in pixels: larger than a moved bubble's area, small enough to stay in
  // the server's cache.
  static constexpr int kScratchSide = 256;

 private:
  // A recorded Fill (image -1) or Draw, its area already within the window.
  struct Call {
    Rect area;
    int image;
    int x;  // a Draw's image origin
    int y;
    unsigned long pixel;  // a Fill's colour
  };
  void ComposeTile(const Rect& tile);
  void SendFills();

  Display* display_;
  Window window_;
  Rect bounds_;
  ScreenColours& colour_;
  OwnedGC gc_;
  OwnedPixmap scratch_;
  std::vector<OwnedPixmap> images_;
  std::vector<Call> calls_;  // since the last Present, in their order
  // Fills of one colour in a row, not yet sent; all kept to spare allocations per tick.
  std::vector<XRectangle> fills_;
  unsigned long fill_pixel_ = 0;
  unsigned long gc_pixel_ = 0;  // the GC's foreground, to set it only when it changes
};

}  // namespace tavik::ui::x11
