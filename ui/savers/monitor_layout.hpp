#pragma once

#include <string>
#include <vector>

#include "ui/paint/geometry.hpp"

namespace tavik::ui {

// One monitor as its platform reports it: where it lies on the plane of the pointer's positions
// (X11: the root window of its screen; Win32: the virtual screen in device pixels, the primary
// monitor's top-left corner at 0,0), its name where the platform gives one, and whether it is
// the primary one.
struct Monitor {
  std::string name;
  Rect area;
  bool primary = false;
  friend bool operator==(const Monitor&, const Monitor&) = default;
};

// The monitors that each get a saver, from those the platform reports on `screen` (the whole
// plane): each cut at the screen's edges, none that shows no pixel of it, a monitor that shows
// the same area as one already taken (a mirror) once. The primary one comes first and is the
// only one marked primary; where none is named, the one at the plane's origin is, else the first.
// The others keep the platform's order. Where no monitor shows any of the screen, the whole
// screen is the one monitor.
std::vector<Monitor> SaverLayout(std::vector<Monitor> reported, const Rect& screen);

}  // namespace tavik::ui
