#pragma once

struct wl_display;

// The two halves of the tavik program; ui/linux_main.cpp chooses between them.
namespace tavik::ui {

namespace x11 {
// The saver on the X display that DISPLAY names, full screen or, when `guest`, as
// XScreenSaver's guest. Returns the exit status.
int ProgramMain(bool guest);
}  // namespace x11

namespace wayland {
// The saver on the Wayland compositor `display` is connected to, which it disconnects at the
// end. Returns the exit status.
int ProgramMain(wl_display* display);
}  // namespace wayland

}  // namespace tavik::ui
