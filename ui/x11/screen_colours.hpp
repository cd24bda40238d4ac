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

// How the saver's colours are drawn on one X screen. A TrueColor visual shows every colour by
// its channel masks alone, so one is chosen wherever the screen has one, the default visual
// first, with a colormap of its own when it is not the default: a DirectColor or PseudoColor
// default visual would show the same pixel values through whatever its colormap holds. On a
// screen with no TrueColor visual the colours are allocated read-only in the default colormap
// as they are first asked for (the saver draws three), and freed again at the end.
class ScreenColours {
 public:
  enum class Choice {
    kTrueColourFirst,
    kDefaultVisual,  // the default visual and colormap whatever they are, for the tests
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

 private:
  Display* display_;
  Visual* visual_ = nullptr;
  int depth_ = 0;
  Colormap colormap_ = 0;
  OwnedColormap own_colormap_;
  std::optional<TrueColour> true_colour_;
  std::vector<std::pair<std::uint32_t, unsigned long>> allocated_;  // rgb and its pixel
};

}  // namespace tavik::ui::x11
