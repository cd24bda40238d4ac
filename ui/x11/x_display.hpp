#pragma once

#include <X11/Xlib.h>

#include <string>

namespace tavik::ui::x11 {

// The X display that DISPLAY names, as messages name it: "the X display ":0"".
std::string Where();

// Opens that display, checked before anything reads it: a free descriptor, and a screen that
// the display has (Xlib takes ":0.-1" and then reads outside its list of screens). Installs the
// X error handlers. Throws posix::Unreachable, naming what was wrong.
Display* OpenDisplay();

}  // namespace tavik::ui::x11
