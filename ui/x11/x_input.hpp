#pragma once

#include <X11/Xlib.h>

#include <cstdint>

#include "ui/runtime/input_codes.hpp"

namespace tavik::ui::x11 {

// The handlers' codes made from an X event's modifier and button state.
std::int16_t ShiftOf(unsigned int state);
// The wheel (4 to 7) and the extra buttons come as presses like any other, with no number.
std::int16_t ButtonOf(unsigned int button);
std::int16_t ButtonsHeld(unsigned int state);

// A position with what its event's state says is held.
PointerState PointerFrom(int x, int y, unsigned int state);

// Where the pointer is now, on the root of the screen it is on, asked of the server about
// `window`'s screen; false when the server could not say (the pointer on no screen of ours).
struct PointerQuery {
  Window root = 0;
  int x_root = 0;
  int y_root = 0;
  unsigned int state = 0;
};
bool QueryPointer(Display* display, Window window, PointerQuery& query);

}  // namespace tavik::ui::x11
