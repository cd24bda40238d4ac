#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <string>
#include <vector>

#include "ui/geometry.hpp"

namespace tavik::ui::x11 {

// One monitor of an X screen, as RandR tells it: where it lies on the root window.
struct Monitor {
  std::string name;
  Rect area;
  bool primary = false;
  friend bool operator==(const Monitor&, const Monitor&) = default;
};

// The monitors that each get a saver, from those the server reports on a screen of the given
// size: each within the screen, none empty, a monitor that shows the same area as one before it
// (a mirror) once, the primary one first and the others in the server's order. Where none is
// left, or none was reported, the whole screen is one.
std::vector<Monitor> SaverMonitors(std::vector<Monitor> reported, int width, int height);

// The first event number of RandR where the server can tell the monitors of its screens
// (RandR 1.5), or none.
std::optional<int> MonitorEvents(Display* display);
// The monitors of the screen of `root`, as the server reports them (XRRGetMonitors).
std::vector<Monitor> ReportedMonitors(Display* display, Window root);

}  // namespace tavik::ui::x11
