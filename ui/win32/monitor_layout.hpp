#pragma once

#include <span>
#include <vector>

#include "ui/geometry.hpp"

namespace tavik::ui::win32 {

// A display monitor as the system reports it to a program that is aware of each monitor's DPI:
// its rectangle in virtual-screen device pixels, where the primary monitor's top-left corner is
// 0,0 and a monitor left of or above it has negative coordinates. Its DPI changes nothing here:
// the bubbles are drawn one image pixel to one device pixel on every monitor.
struct Monitor {
  Rect area;
  bool primary = false;
  friend constexpr bool operator==(const Monitor&, const Monitor&) = default;
};

// Where the saver windows go: one per monitor at its rectangle, the primary monitor's first.
// A monitor that shows no pixel, or shows the same rectangle as one already covered (a mirrored
// one), gets no window of its own. Where the system names no primary, the monitor at the
// virtual screen's origin is the primary, else the first. Where it reports no monitor at all,
// `fallback` (the primary screen's size at the origin) is the one place.
std::vector<Monitor> SaverLayout(std::span<const Monitor> monitors, const Rect& fallback);

}  // namespace tavik::ui::win32
