#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/core/fakes.hpp"

namespace tavik::testing {
namespace {

// Each method steps at least once, and tests after the step.
TEST(PointerVisibility, StepsUntilTheCounterCrossesTheThreshold) {
  struct Case {
    const char* what;
    void (frmTavik::*method)();
    std::int32_t start;
    std::vector<std::int32_t> calls;
    std::int32_t end;
  };
  const Case cases[] = {
      {"hide with a mouse installed", &frmTavik::Mouse_Off, 0, {0}, -1},
      {"hide after two shows by other code", &frmTavik::Mouse_Off, 2, {0, 0, 0}, -1},
      {"hide with no mouse installed", &frmTavik::Mouse_Off, -1, {0}, -2},
      {"hide when already hidden deeper", &frmTavik::Mouse_Off, -5, {0}, -6},
      // The count is read by its low 16 bits: 65535 reads as -1.
      {"hide reads the low 16 bits", &frmTavik::Mouse_Off, 65536, {0}, 65535},
      {"show after one hide", &frmTavik::Mouse_On, -1, {-1}, 0},
      {"show with no mouse installed", &frmTavik::Mouse_On, -2, {-1, -1}, 0},
      {"show when already shown", &frmTavik::Mouse_On, 0, {-1}, 1},
      {"show when shown by other code", &frmTavik::Mouse_On, 3, {-1}, 4},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.pointer.count = c.start;
    (rig.form.*c.method)();
    EXPECT_EQ(rig.pointer.calls, c.calls) << c.what;
    EXPECT_EQ(rig.pointer.count, c.end) << c.what;
  }
}

// Hiding and showing again leaves the pointer just visible, not where other code had it.
TEST(PointerVisibility, OffThenOnDoesNotRestoreTheCount) {
  struct RoundTrip {
    std::int32_t start;
    std::size_t calls;
  };
  const RoundTrip cases[] = {{0, 2}, {2, 4}, {-1, 3}};
  for (const RoundTrip& c : cases) {
    Rig rig;
    rig.pointer.count = c.start;
    rig.form.Mouse_Off();
    rig.form.Mouse_On();
    EXPECT_EQ(rig.pointer.count, 0) << "from " << c.start;
    EXPECT_EQ(rig.pointer.calls.size(), c.calls) << "from " << c.start;
  }
}

}  // namespace
}  // namespace tavik::testing
