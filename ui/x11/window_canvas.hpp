#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "assets/bitmap_reader.hpp"
#include "ui/paint/canvas.hpp"
#include "ui/x11/screen_colours.hpp"
#include "ui/x11/x_handles.hpp"

namespace tavik::ui::x11 {

// The compositor's drawing carried out by the X server straight onto the window: the two
// bubble images are uploaded once as pixmaps; Fill and Draw only record their calls, and
// Present sends each call's part that lies in the presented areas and that no later call
// covers, the fills as one request per colour and each draw as one copy from its image. So
// each presented pixel is written once, in the colour it ends with, and nothing painted in
// between ever shows: no flicker, and no scratch to compose in first, which would write every
// pixel twice. The compositor's calls already are disjoint pieces of its areas, and it says so:
// then they are sent as they are, with no search for what overlaps.
// What a Present shows is only what was painted since the previous one: the compositor paints
// every pixel it presents.
class WindowCanvas final : public Canvas {
 public:
  // The window must be of the visual and depth that `colours` chose; both must outlive the
  // canvas.
  WindowCanvas(Display* display, Window window, int width, int height, ScreenColours& colours,
               std::span<const assets::Image> images);
  WindowCanvas(const WindowCanvas&) = delete;
  WindowCanvas& operator=(const WindowCanvas&) = delete;

  void Fill(const Rect& area, std::uint32_t rgb) override;
  void Draw(int image_id, int x, int y, const Rect& clip) override;
  void Present(std::span<const Rect> areas, Calls calls) override;

  // How many pixels the last Present wrote onto the window.
  std::size_t PixelsWritten() const { return pixels_written_; }

 private:
  // A recorded Fill (image -1) or Draw, its area already within the window.
  struct Call {
    Rect area;
    int image;
    int x;  // a Draw's image origin
    int y;
    unsigned long pixel;  // a Fill's colour
  };
  // The fills of one colour, sent together.
  struct FillsOfColour {
    unsigned long pixel;
    std::vector<XRectangle> rects;
  };
  void MarkOverpainted();
  void Send(const Call& call, const Rect& part);
  void SendFills();

  Display* display_;
  Window window_;
  Rect bounds_;
  ScreenColours& colour_;
  OwnedGC gc_;
  struct Image {
    OwnedPixmap pixmap;
    int width;
    int height;
  };
  std::vector<Image> images_;
  std::vector<Call> calls_;  // since the last Present, in their order
  // Working space of Present, kept to spare allocations on every tick.
  std::vector<std::size_t> by_left_;
  std::vector<bool> overpainted_;  // by call: a later call paints over part of it
  std::vector<Rect> parts_, spare_;
  std::vector<FillsOfColour> fills_;
  std::optional<std::pair<std::uint32_t, unsigned long>> fill_colour_;  // the last rgb and its pixel
  unsigned long gc_pixel_ = 0;  // the GC's foreground, to set it only when it changes
  std::size_t pixels_written_ = 0;
};

}  // namespace tavik::ui::x11
