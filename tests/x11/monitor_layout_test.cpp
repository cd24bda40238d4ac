// Which monitors of an X screen get a saver, from what the server reports.
// GoogleTest before Xlib, whose macro None would break it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/x11/monitors.hpp"

namespace tavik::ui::x11 {
namespace {

// One row of the table: the reported monitors go in and savers must come out, compared as whole
// vectors, so order, names and primary flags count as well as areas.
struct LayoutCase {
  const char* what;
  std::vector<Monitor> reported;
  std::vector<Monitor> savers;  // on a screen of 3200x1080
};

class SaverMonitorsTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(SaverMonitorsTest, OnAScreenOf3200x1080) {
  const LayoutCase& c = GetParam();
  EXPECT_EQ(SaverMonitors(c.reported, 3200, 1080), c.savers) << c.what;
}

// Areas are left, top, right, bottom, with the right and bottom edges outside: A ends at column
// 1919 and B starts at 1920, so they touch without overlapping.
const Monitor kA{"A", {0, 0, 1920, 1080}, false};
const Monitor kB{"B", {1920, 0, 3200, 1024}, false};
// Expected when no reported area is left on the screen: one nameless monitor, marked primary.
const Monitor kWhole{"", {0, 0, 3200, 1080}, true};

// In the row cut at the edges, A's -100,-50 to 1920,1200 becomes 0,0 to 1920,1080, which is kA. A
// monitor starting at 3200 lies just past the last column, 3199, and gets none.
INSTANTIATE_TEST_SUITE_P(
    Layouts, SaverMonitorsTest,
    testing::Values(
        LayoutCase{"none reported: the whole screen", {}, {kWhole}},
        LayoutCase{"side by side, of different sizes, in the server's order", {kA, kB}, {kA, kB}},
        LayoutCase{"the primary one first",
                   {kA, {"B", kB.area, true}},
                   {{"B", kB.area, true}, kA}},
        LayoutCase{"reaching beyond the screen: cut at its edges",
                   {{"A", {-100, -50, 1920, 1200}, false}, {"B", {1920, 0, 4000, 1024}, false}},
                   {kA, kB}},
        LayoutCase{"wholly beyond the screen, or empty: none",
                   {kA, {"C", {3200, 0, 4480, 1024}, false}, {"D", {100, 100, 100, 500}, false}},
                   {kA}},
        LayoutCase{"only beyond the screen: the whole screen",
                   {{"C", {-1280, 0, 0, 1024}, false}},
                   {kWhole}},
        LayoutCase{"a mirror of another: once, the first of them",
                   {kA, {"A2", kA.area, false}, kB},
                   {kA, kB}},
        LayoutCase{"overlapping but not the same: both",
                   {kA, {"C", {1000, 0, 2920, 1080}, false}},
                   {kA, {"C", {1000, 0, 2920, 1080}, false}}}));

}  // namespace
}  // namespace tavik::ui::x11
