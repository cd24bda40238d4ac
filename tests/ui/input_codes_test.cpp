#include "ui/runtime/input_codes.hpp"

#include <gtest/gtest.h>

namespace tavik::ui {
namespace {

// Every backend makes the handlers' codes here, so one table holds for all of them: each flag
// has its own bit, and the bits add up.
TEST(InputCodes, EachFlagHasItsOwnBit) {
  struct Case {
    bool a, b, c;
    std::int16_t shift;    // a Shift, b Ctrl, c Alt
    std::int16_t buttons;  // a left, b right, c middle
  };
  const Case cases[] = {
      {false, false, false, 0, 0}, {true, false, false, 1, 1}, {false, true, false, 2, 2},
      {false, false, true, 4, 4},  {true, true, false, 3, 3},  {true, false, true, 5, 5},
      {false, true, true, 6, 6},   {true, true, true, 7, 7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShiftSet(c.a, c.b, c.c), c.shift) << c.a << c.b << c.c;
    EXPECT_EQ(ButtonSet(c.a, c.b, c.c), c.buttons) << c.a << c.b << c.c;
  }
}

}  // namespace
}  // namespace tavik::ui
