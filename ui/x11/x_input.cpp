#include "ui/x11/x_input.hpp"

namespace tavik::ui::x11 {

std::int16_t ShiftOf(unsigned int state) {
  return ShiftSet((state & ShiftMask) != 0, (state & ControlMask) != 0, (state & Mod1Mask) != 0);
}

std::int16_t ButtonOf(unsigned int button) {
  return ButtonSet(button == Button1, button == Button3, button == Button2);
}

std::int16_t ButtonsHeld(unsigned int state) {
  return ButtonSet((state & Button1Mask) != 0, (state & Button3Mask) != 0,
                   (state & Button2Mask) != 0);
}

PointerState PointerFrom(int x, int y, unsigned int state) {
  return {x, y, ButtonsHeld(state), ShiftOf(state)};
}

bool QueryPointer(Display* display, Window window, PointerQuery& query) {
  Window child = 0;
  int x = 0;
  int y = 0;
  // On another screen than the window's the answer is False, yet the root and its position
  // are still the pointer's.
  return XQueryPointer(display, window, &query.root, &child, &query.x_root, &query.y_root, &x, &y,
                       &query.state) ||
         query.root != 0;
}

}  // namespace tavik::ui::x11
