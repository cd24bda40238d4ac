#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <span>
#include <vector>

#include "assets/bitmap_reader.hpp"
#include "ui/canvas.hpp"

namespace tavik::ui::x11 {

// Turns 0x00RRGGBB into a pixel value of a true-colour visual, whatever its channel masks.
class TrueColour {
 public:
  // Throws std::runtime_error unless the visual is TrueColor or DirectColor.
  explicit TrueColour(const Visual* visual);
  unsigned long Pixel(std::uint32_t rgb) const;

 private:
  struct Channel {
    unsigned long mask = 0;
    int shift = 0;
    unsigned long max = 0;
  };
  static Channel Of(unsigned long mask);
  Channel red_, green_, blue_;
};

// The compositor's drawing carried out by the X server: the two bubble images are uploaded
// once as pixmaps, each dirty area is composed in a back pixmap the size of the window, and
// Present copies all of them to the window with one request, clipped to the areas. Fills of one
// colour are held back and sent together as one request, before the next Draw or Present, so
// the order of the calls is kept. The client sends a few dozen small requests per tick and
// never touches a pixel.
class PixmapCanvas final : public Canvas {
 public:
  PixmapCanvas(Display* display, Window window, int width, int height,
               std::span<const assets::Image> images);
  ~PixmapCanvas() override;
  PixmapCanvas(const PixmapCanvas&) = delete;
  PixmapCanvas& operator=(const PixmapCanvas&) = delete;

  void Fill(const Rect& area, std::uint32_t rgb) override;
  void Draw(int image_id, int x, int y, const Rect& clip) override;
  void Present(std::span<const Rect> areas) override;

 private:
  // The area is within the window, so its numbers fit the protocol's.
  static XRectangle ToX(const Rect& area);
  void SendFills();

  Display* display_;
  Window window_;
  Rect bounds_;
  TrueColour colour_;
  GC draw_gc_;
  GC present_gc_;
  Pixmap back_;
  std::vector<Pixmap> images_;
  std::vector<XRectangle> clip_;  // kept to spare an allocation per tick
  std::vector<XRectangle> fills_;  // not yet sent, all of the colour fill_pixel_
  unsigned long fill_pixel_ = 0;
};

}  // namespace tavik::ui::x11
