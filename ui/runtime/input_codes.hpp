#pragma once

#include <cstdint>

// The codes that frmTavik's input handlers take, made once here from each platform's own
// flags, so that every backend hands the same values for the same input.
namespace tavik::ui {

// The Shift argument of the key and mouse handlers: 1 Shift, 2 Ctrl, 4 Alt.
constexpr std::int16_t ShiftSet(bool shift, bool control, bool alt) {
  return static_cast<std::int16_t>((shift ? 1 : 0) | (control ? 2 : 0) | (alt ? 4 : 0));
}

// The Button argument: 1 left, 2 right, 4 middle. A movement passes the set of buttons held;
// a press or release the one button (all false for the wheel and the extra buttons, which have
// no number of their own).
constexpr std::int16_t ButtonSet(bool left, bool right, bool middle) {
  return static_cast<std::int16_t>((left ? 1 : 0) | (right ? 2 : 0) | (middle ? 4 : 0));
}

// Where the pointer is, in window pixels, and what is held, at one moment.
struct PointerState {
  int x = 0;
  int y = 0;
  std::int16_t buttons = 0;  // ButtonSet of the buttons held
  std::int16_t shift = 0;    // ShiftSet
};

}  // namespace tavik::ui
