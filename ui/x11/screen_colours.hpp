#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "ui/x11/x_handles.hpp"

namespace tavik::ui::x11 {

// Turns 0x00RRGGBB into a pixel value of a true-colour visual, whatever its channel masks.
class TrueColour {
 public:
  explicit TrueColour(const Visual& visual);
  unsigned long Pixel(std::uint32_t rgb) const;
  // Whether the pixel of the colour shows it exactly, read back as 8 bits a channel; fewer than
  // 8 bits in a channel lose most of its values (navy is #000084 in 5 bits of blue).
  bool Exact(std::uint32_t rgb) const;
  // The fewest bits of a channel.
  int Bits() const;

 private:
  struct Channel {
    unsigned long mask = 0;
    int shift = 0;
    unsigned long max = 0;
  };
  static Channel Of(unsigned long mask);
  Channel red_, green_, blue_;
};

// How the saver's colours are drawn on one X screen, in colours that show, exactly wherever
// the screen has a visual that can. In this order:
// - the default visual, when it shows them exactly: a TrueColor one of 8 bits or more a
//   channel, or one whose default colormap holds them (an 8-bit PseudoColor, say), allocated
//   read-only and freed at the end;
// - another TrueColor visual that shows them exactly, the one with the most bits a channel;
// - a PseudoColor visual with a colormap of its own that the saver fills (on an 8-bit screen
//   whose default is GrayScale, StaticGray, StaticColor, a 3-3-2 TrueColor or DirectColor, or
//   whose default colormap is full);
// - the nearest: the TrueColor visual with the most bits a channel (5-6-5 on a 16-bit screen),
//   else the nearest colours the default colormap has.
// The full-screen saver installs the colormap while it shows, and again when another is installed.
// DirectColor is never chosen over another visual: what its colormaps hold does not reach
// every server's picture (Xvfb shows its pixels black whatever their cells hold).
class ScreenColours {
 public:
  enum class Choice {
    kTruest,
    kDefaultVisual,  // the default visual and colormap whatever they are: a guest's window
  };
  ScreenColours(Display* display, int screen, Choice choice = Choice::kTruest);
  ~ScreenColours();
  ScreenColours(const ScreenColours&) = delete;
  ScreenColours& operator=(const ScreenColours&) = delete;

  // Throws std::runtime_error when the colour cannot be allocated.
  unsigned long Pixel(std::uint32_t rgb);

  Visual* visual() const { return visual_; }
  int depth() const { return depth_; }
  Colormap colormap() const { return colormap_; }
  bool true_colour() const { return true_colour_.has_value(); }
  // Whether the colormap is the saver's own, not the screen's default.
  bool own_colormap() const { return static_cast<bool>(own_colormap_); }
  // Whether what the screen shows of the windows depends on the colormap being installed: the
  // saver's own, or one of a visual whose cells clients write (GrayScale, PseudoColor and
  // DirectColor, the odd classes). A default of a static class shows the same whatever another
  // client installs.
  bool needs_installing() const { return own_colormap() || (visual_->c_class & 1) != 0; }

 private:
  void ChooseTruest(int screen);
  // Draws with that visual and a colormap of the saver's own.
  void UseOwn(const XVisualInfo& info, Window root);
  // Whether the colormap holds each of the colours exactly; those it holds are kept allocated,
  // and none when it does not hold them all.
  bool Holds(const std::vector<std::uint32_t>& palette);

  Display* display_;
  Visual* visual_ = nullptr;
  int depth_ = 0;
  Colormap colormap_ = 0;
  OwnedColormap own_colormap_;
  std::optional<TrueColour> true_colour_;
  std::vector<std::pair<std::uint32_t, unsigned long>> allocated_;  // rgb and its pixel
};

}  // namespace tavik::ui::x11
