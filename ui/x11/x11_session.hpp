#pragma once

#include "ui/posix/session.hpp"

namespace tavik::ui::x11 {

// The saver on the X display that DISPLAY names: full screen, one per display (the claim is a
// selection that the server drops with the connection), or as XScreenSaver's guest in the
// window of XSCREENSAVER_WINDOW, or the root window; the daemon keeps to one guest itself, and
// its settings' preview runs one beside the full-screen saver.
extern const posix::Backend kFullScreenBackend;
extern const posix::Backend kGuestBackend;

// Whether `text` is a window id as the guest takes one: decimal or 0x hexadecimal, and an X
// resource id. The program checks --window-id by it, to name a mistake the user typed as such.
bool IsWindowId(const char* text);

}  // namespace tavik::ui::x11
