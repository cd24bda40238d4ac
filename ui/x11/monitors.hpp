#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <vector>

#include "ui/savers/monitor_layout.hpp"

namespace tavik::ui::x11 {

using ui::Monitor;

// The first event number of RandR where the server can tell the monitors of its screens
// (RandR 1.5), or none.
std::optional<int> MonitorEvents(Display* display);
// The monitors of the screen of `root`, as the server reports them (XRRGetMonitors), on the
// root window's plane; which of them get a saver is SaverLayout's.
std::vector<Monitor> ReportedMonitors(Display* display, Window root);

}  // namespace tavik::ui::x11
