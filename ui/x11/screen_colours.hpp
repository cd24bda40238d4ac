#pragma once

#include <X11/Xlib.h>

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

 private:
  struct Channel {
    unsigned long mask = 0;
    int shift = 0;
    unsigned long max = 0;
  };
  static Channel Of(unsigned long mask);
  Channel red_, green_, blue_;
};

// How the saver's colours are drawn on one X screen, in colours that show. The default visual
// where it shows them exactly: a TrueColor one by its channel masks, or one whose default
// colormap holds them (an 8-bit PseudoColor, say), allocated read-only and freed at the end.
// Elsewhere a TrueColor visual of the screen, the deepest, with a colormap of its own, which
// the full-screen saver installs while it holds the grabs; failing that, the nearest colours
// the default colormap has.
class ScreenColours {
 public:
  enum class Choice {
    kTrueColourFirst,
    kDefaultVisual,  // the default visual and colormap whatever they are: a guest's window
  };
  ScreenColours(Display* display, int screen, Choice choice = Choice::kTrueColourFirst);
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

 private:
  // Whether the default colormap holds each of the saver's colours exactly; those it holds are
  // kept allocated.
  bool DefaultHoldsPalette();

  Display* display_;
  Visual* visual_ = nullptr;
  int depth_ = 0;
  Colormap colormap_ = 0;
  OwnedColormap own_colormap_;
  std::optional<TrueColour> true_colour_;
  std::vector<std::pair<std::uint32_t, unsigned long>> allocated_;  // rgb and its pixel
};

}  // namespace tavik::ui::x11
