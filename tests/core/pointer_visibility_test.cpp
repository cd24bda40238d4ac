/*
 * Runs Mouse_Off and Mouse_On against the fake pointer counter, using the shared case tables. Both
 * the arguments passed and the final count are checked, since a method could reach the right count
 * with the wrong argument.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/core/fakes.hpp"
#include "tests/core/pointer_visibility_cases.hpp"

namespace tavik::testing {
namespace {

// What each method passes to ShowCursor: 0 hides, and -1 (every bit set) shows.
std::vector<std::int32_t> Arguments(bool hide, std::size_t calls) {
  return std::vector<std::int32_t>(calls, hide ? 0 : -1);
}

TEST(PointerVisibility, StepsUntilTheCounterCrossesTheThreshold) {
  for (const PointerStepCase& c : PointerStepCases()) {
    SCOPED_TRACE(c.what);
    Rig rig;
    rig.pointer.count = c.start;
    if (c.hide) {
      rig.form.Mouse_Off();
    } else {
      rig.form.Mouse_On();
    }
    // The table lists one count per expected call, so its length is the number of calls: hiding
    // from 2 goes 1, 0, -1 and takes three.
    EXPECT_EQ(rig.pointer.calls, Arguments(c.hide, c.counts.size()));
    EXPECT_EQ(rig.pointer.count, c.counts.back());
  }
}

TEST(PointerVisibility, OffThenOnDoesNotRestoreTheCount) {
  for (const PointerRoundTripCase& c : PointerRoundTripCases()) {
    SCOPED_TRACE(::testing::Message() << "from " << c.start);
    Rig rig;
    rig.pointer.count = c.start;
    rig.form.Mouse_Off();
    EXPECT_EQ(rig.pointer.calls, Arguments(true, c.off.size()));
    EXPECT_EQ(rig.pointer.count, c.off.back());
    rig.pointer.calls.clear();
    rig.form.Mouse_On();
    EXPECT_EQ(rig.pointer.calls, Arguments(false, c.on.size()));
    EXPECT_EQ(rig.pointer.count, 0);
  }
}

}  // namespace
}  // namespace tavik::testing
