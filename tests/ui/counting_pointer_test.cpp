/*
 * Checks a pointer show/hide counter: a call steps the count by one and returns the new value, and
 * the pointer counts as visible from zero upwards.
 */
#include "ui/runtime/counting_pointer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace tavik::ui {
namespace {

TEST(CountingPointer, StartsVisibleAtZeroAndStepsByOne) {
  CountingPointer pointer;
  EXPECT_TRUE(pointer.Visible());
  EXPECT_EQ(pointer.ShowCursor(0), -1);
  EXPECT_EQ(pointer.ShowCursor(0), -2);
  EXPECT_EQ(pointer.ShowCursor(-1), -1);
  EXPECT_EQ(pointer.ShowCursor(1), 0);  // any non-zero argument shows
  EXPECT_EQ(pointer.Calls(), 4);
}

TEST(CountingPointer, ReportsOnlyTheCrossingsOfTheThreshold) {
  std::vector<bool> changes;
  CountingPointer pointer(1, [&](bool visible) { changes.push_back(visible); });
  for (std::int32_t show : {0, 0, 0, -1, -1, -1}) pointer.ShowCursor(show);  // 0 -1 -2 -1 0 1
  // The second call (0 to -1) reports false and the fifth (-1 to 0) true; the other four stay on
  // one side.
  EXPECT_EQ(changes, (std::vector<bool>{false, true}));
}

TEST(CountingPointer, SaturatesAtTheEndsOfItsRange) {
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  CountingPointer high(kMax);
  // A further step up would overflow the signed 32-bit count, so it stays put.
  EXPECT_EQ(high.ShowCursor(-1), kMax);
  CountingPointer low(kMin);
  EXPECT_EQ(low.ShowCursor(0), kMin);
}

}  // namespace
}  // namespace tavik::ui
