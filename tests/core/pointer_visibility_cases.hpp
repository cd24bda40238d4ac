// Cases of Mouse_Off and Mouse_On, run against the fake pointer counter
// (tests/core/pointer_visibility_test.cpp) and against User32's own under Wine
// (tests/win32/show_cursor_test.cpp): one table, so the fake cannot drift from the real counter.
#pragma once

#include <cstdint>
#include <vector>

namespace tavik::testing {

// One call of Mouse_Off or Mouse_On from a starting count. Each steps at least once, and tests
// the count after the step.
struct PointerStepCase {
  const char* what;
  bool hide;                         // Mouse_Off, else Mouse_On
  std::int32_t start;                // the counter before the call
  std::vector<std::int32_t> counts;  // what each ShowCursor call answers, in order
};

inline std::vector<PointerStepCase> PointerStepCases() {
  return {
      {"hide with a mouse installed", true, 0, {-1}},
      {"hide after two shows by other code", true, 2, {1, 0, -1}},
      {"hide with no mouse installed", true, -1, {-2}},
      {"hide when already hidden deeper", true, -5, {-6}},
      // The count is read by its low 16 bits: 65535 reads as -1, and -65536 as 0.
      {"hide reads the low 16 bits", true, 65536, {65535}},
      {"show after one hide", false, -1, {0}},
      {"show with no mouse installed", false, -2, {-1, 0}},
      {"show when already shown", false, 0, {1}},
      {"show when shown by other code", false, 3, {4}},
      {"show reads the low 16 bits", false, -65537, {-65536}},
      {"show goes on past a count that reads as -1", false, 65534, {65535, 65536}},
  };
}

// Mouse_Off and then Mouse_On: the pointer ends just visible, at 0, not where other code had it.
struct PointerRoundTripCase {
  std::int32_t start;
  std::vector<std::int32_t> off;  // what ShowCursor answers during Mouse_Off
  std::vector<std::int32_t> on;   // and during Mouse_On
};

inline std::vector<PointerRoundTripCase> PointerRoundTripCases() {
  return {
      {0, {-1}, {0}},
      {2, {1, 0, -1}, {0}},
      {-1, {-2}, {-1, 0}},
  };
}

}  // namespace tavik::testing
