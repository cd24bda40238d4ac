// Where the saver windows go for the monitor layouts a desk can have.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "ui/win32/monitor_layout.hpp"

namespace tavik::ui {
void PrintTo(const Rect& r, std::ostream* out) {
  *out << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
}
namespace win32 {
void PrintTo(const Monitor& m, std::ostream* out) {
  PrintTo(m.area, out);
  if (m.primary) *out << " primary";
}
}  // namespace win32
}  // namespace tavik::ui

namespace tavik::ui::win32 {
namespace {

struct LayoutCase {
  std::string what;
  std::vector<Monitor> reported;  // in the order the system lists them
  std::vector<Monitor> saved;     // the saver windows, in the order they are made
};

constexpr Rect kFallback{0, 0, 800, 600};

const Monitor kHd{{0, 0, 1920, 1080}, true};

std::vector<LayoutCase> Cases() {
  return {
      {"one monitor", {kHd}, {kHd}},
      {"two side by side, of different sizes",
       {kHd, {{1920, 0, 3200, 1024}, false}},
       {kHd, {{1920, 0, 3200, 1024}, false}}},
      // A 4K monitor at 200 % beside one at 100 %, as the system tells a program aware of each
      // monitor's DPI: in device pixels, so each saver is the monitor's full size.
      {"different DPI: device pixels as reported",
       {{{0, 0, 3840, 2160}, true}, {{3840, 0, 5760, 1080}, false}},
       {{{0, 0, 3840, 2160}, true}, {{3840, 0, 5760, 1080}, false}}},
      {"left of the primary, listed first",
       {{{-1280, 0, 0, 1024}, false}, kHd},
       {kHd, {{-1280, 0, 0, 1024}, false}}},
      {"above the primary", {kHd, {{0, -1200, 1600, 0}, false}},
       {kHd, {{0, -1200, 1600, 0}, false}}},
      {"left of and above the primary",
       {{{-1024, -768, 0, 0}, false}, kHd},
       {kHd, {{-1024, -768, 0, 0}, false}}},
      {"three: the primary first, the others in the system's order",
       {{{1920, 0, 3840, 1080}, false}, {{-1920, 0, 0, 1080}, false}, kHd},
       {kHd, {{1920, 0, 3840, 1080}, false}, {{-1920, 0, 0, 1080}, false}}},
      {"a mirrored monitor gets no window of its own",
       {kHd, {{0, 0, 1920, 1080}, false}, {{1920, 0, 3000, 900}, false}},
       {kHd, {{1920, 0, 3000, 900}, false}}},
      {"a mirror listed before the primary",
       {{{0, 0, 1920, 1080}, false}, kHd},
       {kHd}},
      {"a monitor that shows nothing", {{{1920, 0, 1920, 1080}, false}, kHd}, {kHd}},
      {"none named primary: the one at the origin",
       {{{-1280, 0, 0, 1024}, false}, {{0, 0, 1920, 1080}, false}},
       {kHd, {{-1280, 0, 0, 1024}, false}}},
      {"none named primary and none at the origin: the first",
       {{{100, 0, 900, 600}, false}, {{900, 0, 1700, 600}, false}},
       {{{100, 0, 900, 600}, true}, {{900, 0, 1700, 600}, false}}},
      {"no monitor reported: the primary screen's size", {}, {{kFallback, true}}},
      {"only empty monitors reported", {{{0, 0, 0, 0}, true}}, {{kFallback, true}}},
  };
}

TEST(MonitorLayoutTest, OneSaverWindowPerMonitorThePrimaryFirst) {
  for (const LayoutCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SaverLayout(c.reported, kFallback), c.saved);
  }
}

}  // namespace
}  // namespace tavik::ui::win32
