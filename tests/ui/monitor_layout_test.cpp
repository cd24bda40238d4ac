// Which monitors get a saver, from what X11's RandR or Windows' EnumDisplayMonitors reports: one
// rule and one table for both.
#include "ui/savers/monitor_layout.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace tavik::ui {

void PrintTo(const Monitor& m, std::ostream* out) {
  *out << '"' << m.name << "\" (" << m.area.left << "," << m.area.top << ")-(" << m.area.right
       << "," << m.area.bottom << ")" << (m.primary ? " primary" : "");
}

namespace {

struct LayoutCase {
  std::string what;
  Rect screen;
  std::vector<Monitor> reported;  // in the platform's order
  std::vector<Monitor> savers;    // in the order they are made
};

constexpr Rect kWide{0, 0, 3200, 1080};
const Monitor kA{"A", {0, 0, 1920, 1080}, false};
const Monitor kB{"B", {1920, 0, 3200, 1024}, false};
Monitor Primary(Monitor m) {
  m.primary = true;
  return m;
}

std::vector<LayoutCase> Cases() {
  const Monitor left{"L", {-1280, 0, 0, 1024}, false};
  const Monitor above{"U", {0, -1200, 1600, 0}, false};
  const Rect around{-1920, -1200, 3840, 1080};  // a virtual screen holding all of these
  return {
      {"none reported: the whole screen", kWide, {}, {{"", kWide, true}}},
      {"one monitor", kA.area, {Primary(kA)}, {Primary(kA)}},
      {"side by side, of different sizes, in the platform's order",
       kWide, {Primary(kA), kB}, {Primary(kA), kB}},
      {"the primary one first, wherever it is listed",
       kWide, {kA, Primary(kB)}, {Primary(kB), kA}},
      {"three: the primary first, the others in the platform's order",
       around,
       {{"R", {1920, 0, 3840, 1080}, false}, {"W", {-1920, 0, 0, 1080}, false}, Primary(kA)},
       {Primary(kA), {"R", {1920, 0, 3840, 1080}, false}, {"W", {-1920, 0, 0, 1080}, false}}},
      // Windows' virtual screen: a monitor left of or above the primary has negative coordinates.
      {"left of the primary, listed first", around, {left, Primary(kA)}, {Primary(kA), left}},
      {"above the primary", around, {Primary(kA), above}, {Primary(kA), above}},
      // A 4K monitor at 200 % beside one at 100 %, as Windows tells a program aware of each
      // monitor's DPI: in device pixels, so each saver is the monitor's full size.
      {"different DPI: device pixels as reported",
       {0, 0, 5760, 2160},
       {{"4K", {0, 0, 3840, 2160}, true}, {"HD", {3840, 0, 5760, 1080}, false}},
       {{"4K", {0, 0, 3840, 2160}, true}, {"HD", {3840, 0, 5760, 1080}, false}}},
      {"none named primary: the one at the origin first", around, {left, kA},
       {Primary(kA), left}},
      {"none named primary and none at the origin: the first",
       kWide,
       {{"P", {100, 0, 900, 600}, false}, {"Q", {900, 0, 1700, 600}, false}},
       {{"P", {100, 0, 900, 600}, true}, {"Q", {900, 0, 1700, 600}, false}}},
      {"reaching beyond the screen: cut at its edges",
       kWide,
       {{"A", {-100, -50, 1920, 1200}, true}, {"B", {1920, 0, 4000, 1024}, false}},
       {Primary(kA), kB}},
      {"wholly beyond the screen: none", kWide,
       {Primary(kA), {"C", {3200, 0, 4480, 1024}, false}}, {Primary(kA)}},
      {"only beyond the screen: the whole screen", kWide, {{"C", {-1280, 0, 0, 1024}, false}},
       {{"", kWide, true}}},
      // RandR reports a monitor set with no size (xrandr --setmonitor Z 0/0x0/0+0+0) as it is.
      {"of no area, beside a real one: none", kWide,
       {{"Z", {0, 0, 0, 0}, false}, Primary(kA)}, {Primary(kA)}},
      {"of no area, named primary: the real one is the primary", kWide,
       {Primary({"Z", {0, 0, 0, 0}, false}), kB}, {Primary(kB)}},
      {"of no width, on a seam", kWide, {Primary(kA), {"S", {1920, 0, 1920, 1080}, false}, kB},
       {Primary(kA), kB}},
      {"only of no area: the whole screen", kWide, {{"Z", {0, 0, 0, 0}, true}},
       {{"", kWide, true}}},
      {"a mirror of another: once, the first of them", kWide, {Primary(kA), {"A2", kA.area, false}, kB},
       {Primary(kA), kB}},
      {"a mirror listed before the primary: the primary's name", kWide,
       {{"A2", kA.area, false}, Primary(kA)}, {Primary(kA)}},
      {"overlapping but not the same: both", kWide,
       {Primary(kA), {"C", {1000, 0, 2920, 1080}, false}},
       {Primary(kA), {"C", {1000, 0, 2920, 1080}, false}}},
  };
}

TEST(MonitorLayoutTest, OneSaverPerMonitorThePrimaryFirst) {
  for (const LayoutCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SaverLayout(c.reported, c.screen), c.savers);
  }
}

}  // namespace
}  // namespace tavik::ui
