/*
 * Runs Form_Load on a fresh Rig and checks the form's fields and what the fakes recorded. The
 * screen's size is scripted before the load, since the load reads it then. The tests also fix the
 * order of the steps: the pointer is hidden first, the height is converted next, and the remaining
 * fields follow. A height that cannot be converted therefore leaves the first step done and the
 * later ones undone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/saver_error.hpp"
#include "tests/core/fakes.hpp"

namespace tavik::testing {
namespace {

using Kind = TaggedNumber::Kind;

TEST(FormLoad, SetsTheStartValues) {
  Rig rig;
  // Sizes are in twips, at 15 to the pixel here: 768 * 15 = 11520 and 1024 * 15 = 15360.
  rig.screen.height = 768 * 15.0f;
  rig.screen.width = 1024 * 15.0f;
  rig.form.Form_Load();
  const frmTavik& f = rig.form;

  EXPECT_EQ(f.ScreenHeight, 11520);
  EXPECT_EQ(f.ScreenWidth.kind(), Kind::Single);
  EXPECT_EQ(f.ScreenWidth.ToDouble(), 15360.0);
  EXPECT_EQ(f.MouseKnown, 0);
  EXPECT_EQ(f.TickCount.kind(), Kind::Int16);
  EXPECT_EQ(f.TickCount.ToDouble(), 1.0);
  EXPECT_TRUE(f.MouseX.IsEmpty());
  EXPECT_EQ(f.MouseY, 0.0f);
  EXPECT_TRUE(f.BubbleIndex.IsEmpty());
  for (std::size_t i = 0; i < 20; ++i) {
    EXPECT_TRUE(f.BubbleX[i].IsEmpty()) << i;
    EXPECT_EQ(f.BubbleTop[i], 0) << i;
  }
  // The fake counter starts at 0, so one hiding call leaves -1.
  EXPECT_EQ(rig.pointer.count, -1);
  EXPECT_TRUE(rig.sprites.calls.empty());
  EXPECT_EQ(rig.random.draws, 0u);
  EXPECT_EQ(rig.window.unloads, 0);
}

TEST(FormLoad, HidesThePointerBeforeReadingTheScreen) {
  Rig rig;
  int reads = 0;
  // The hook runs inside Form_Load, at the moment of each read; the two reads are the height and
  // the width.
  rig.screen.on_read = [&] {
    EXPECT_EQ(rig.pointer.count, -1);
    ++reads;
  };
  rig.form.Form_Load();
  EXPECT_EQ(reads, 2);
}

TEST(FormLoad, HeightRoundsToNearestEvenInteger) {
  struct Case {
    float height;
    std::int32_t expected;
  };
  // Halves go to the even neighbour: 8107.5 gives 8108, but 8106.5 gives 8106. The lowest value is
  // written as a subtraction because 2147483648 does not fit in 32 bits before the minus sign
  // applies.
  const Case cases[] = {
      {8107.5f, 8108},
      {8106.5f, 8106},
      {8106.4f, 8106},
      {8106.6f, 8107},
      {32767.4f, 32767},
      // Screens from 32,767.5 twips up run: the height is held in 32 bits.
      {32767.5f, 32768},
      {36000.0f, 36000},
      {38400.0f, 38400},
      {2147483520.0f, 2147483520},  // the largest single below 2^31
      {-2147483648.0f, -2147483647 - 1},
      {0.5f, 0},
      {-0.5f, 0},
      {-1.5f, -2},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.screen.height = c.height;
    rig.form.Form_Load();
    EXPECT_EQ(rig.form.ScreenHeight, c.expected) << "height " << c.height;
  }
}

TEST(FormLoad, WidthKeepsItsFraction) {
  Rig rig;
  rig.screen.width = 9607.5f;
  rig.form.Form_Load();
  EXPECT_EQ(rig.form.ScreenWidth.kind(), Kind::Single);
  EXPECT_EQ(rig.form.ScreenWidth.ToDouble(), 9607.5);
}

// The conversion fails at the height step: the hidden pointer stays hidden, and nothing after
// the height is set.
TEST(FormLoad, HeightBeyond32BitsStopsTheLoadAtTheHeight) {
  // 2147483648 is one past the largest 32-bit integer, and -2147483904 is the first single below
  // the smallest.
  const float heights[] = {2147483648.0f, 4e9f, -2147483904.0f, std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN()};
  for (const float height : heights) {
    Rig rig;
    rig.screen.height = height;
    rig.form.MouseKnown = -1;  // to see that step 4 does not run
    try {
      rig.form.Form_Load();
      ADD_FAILURE() << "no error for height " << height;
    } catch (const SaverError& e) {
      EXPECT_STREQ(e.what(), "overflow") << height;
    }
    EXPECT_EQ(rig.pointer.count, -1) << height;
    EXPECT_EQ(rig.form.ScreenHeight, 0) << height;
    EXPECT_TRUE(rig.form.ScreenWidth.IsEmpty()) << height;
    EXPECT_EQ(rig.form.MouseKnown, -1) << height;
    EXPECT_TRUE(rig.form.TickCount.IsEmpty()) << height;
  }
}

}  // namespace
}  // namespace tavik::testing
