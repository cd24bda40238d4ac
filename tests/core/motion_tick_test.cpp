/*
 * Drives Timer1_Timer, one animation tick, against scripted random draws, sines and sprites, and
 * checks the exact numbers that come out. A tick advances TickCount, then takes bubbles 0 to 19 in
 * turn: a random draw for the rise, the sprite's top, the sway, the sprite's left, and last a
 * re-entry at the bottom if the bubble has passed an edge. Since the bubbles share one random
 * source, a re-entry shifts the draws of those after it. Expected values are mostly exact, because
 * order of operations and precision are part of what is tested.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/saver_error.hpp"
#include "core/standard_sine.hpp"
#include "tests/core/fakes.hpp"

namespace tavik::testing {
namespace {

using Kind = TaggedNumber::Kind;
using Edge = SpriteCall::Edge;

void Load(Rig& rig, float height = 11520.0f, float width = 15360.0f) {
  // The size is set before Form_Load, so whatever the form takes from the screen while loading is
  // this size. The defaults are 1024 by 768 pixels at 15 twips each.
  rig.screen.height = height;
  rig.screen.width = width;
  rig.form.Form_Load();
}

// Every draw answers r, for as many draws as the tick wants.
void DrawAlways(Rig& rig, float r) { rig.random.repeat_last_forever = r; }

TEST(MotionTick, FirstTickGathersTheBubblesAtTheTopLeft) {
  Rig rig;
  Load(rig);
  StandardSine sine;
  // The lambda refers to the local sine, which must outlive the tick below.
  rig.sine.of = [&](double angle) { return sine.Of(angle); };
  DrawAlways(rig, 0.5f);
  frmTavik& form = rig.form;
  form.Timer1_Timer();

  EXPECT_EQ(form.TickCount.kind(), Kind::Int16);
  // The count goes from 1 to 2 before the angles are worked out, so the first tick already uses 2.
  EXPECT_EQ(form.TickCount.ToDouble(), 2.0);
  // Two calls for each of the 20 bubbles, top before left, so bubble i owns calls 2i and 2i + 1.
  ASSERT_EQ(rig.sprites.calls.size(), 40u);
  for (int i = 0; i < 20; ++i) {
    const SpriteCall& top = rig.sprites.calls[static_cast<std::size_t>(2 * i)];
    const SpriteCall& left = rig.sprites.calls[static_cast<std::size_t>(2 * i + 1)];
    EXPECT_EQ(top.edge, Edge::Top) << i;
    EXPECT_EQ(top.index, i);
    EXPECT_EQ(left.edge, Edge::Left) << i;
    EXPECT_EQ(left.index, i);
    EXPECT_EQ(top.twips, -(65.0f + 10.0f * static_cast<float>(i))) << i;  // jitter 5
    // BubbleX starts empty, and adding the double sway to empty gives a double.
    EXPECT_EQ(form.BubbleX[static_cast<std::size_t>(i)].kind(), Kind::Double) << i;
  }
  // Bubble 0 has the angle 2 / 90 + 2.5, about 2.522 radians. Its sine, about 0.5805, times 15360
  // / 100 gives 89.17.
  EXPECT_NEAR(rig.sprites.calls[1].twips, 89.168, 0.001);
  EXPECT_NEAR(rig.sprites.calls[39].twips, -153.12, 0.001);
  // One rise draw per bubble; no bubble is near an edge yet, so re-entry adds none.
  EXPECT_EQ(rig.random.draws, 20u);
  EXPECT_EQ(form.BubbleIndex.kind(), Kind::Int16);
  // The index is left at the last bubble handled, not one past it.
  EXPECT_EQ(form.BubbleIndex.ToDouble(), 19.0);
}

TEST(MotionTick, RiseRoundsHalfToEvenInSinglePrecision) {
  struct Case {
    const char* what;
    std::size_t bubble;
    std::int32_t top;
    float r;
    // The new top is the old one less 60 + 10 * bubble, less r * 10, rounded to an integer. For
    // bubble 19 and r = 0.15 that is 0 - 250 - 1.5 = -251.5, a tie that goes to the even -252.
    // Near 2^31 singles lie 128 apart, so 2147483260.1 ends at 2147483264.
    std::int32_t expected;
  };
  const Case cases[] = {
      {"tie -62.5 goes up to even", 0, 0, 0.25f, -62},
      // 0.35f * 10 is exactly 3.5 in single precision; in double it would be just below.
      {"tie -63.5 goes down to even", 0, 0, 0.35f, -64},
      {"0.05f * 10 rounds to 0.5 in single", 0, 0, 0.05f, -60},
      {"no jitter", 0, 0, 0.0f, -60},
      {"largest draw stays below a jitter of 10", 0, 0, 1.0f - 0x1p-24f, -70},
      {"fastest bubble, tie", 19, 0, 0.15f, -252},
      {"tall screen row", 0, 36000, 0.25f, 35938},
      // 16777219 - 0.625 once rounded; converting the base to single first would give 16777220.
      {"base beyond 2^24 rounds once", 0, 16777279, 0.0625f, 16777218},
      {"base beyond 2^25 rounds once", 1, 33554502, 0.0390625f, 33554432},
      {"near the 32-bit top", 19, 2147483520, 0.99f, 2147483264},
  };
  for (const Case& c : cases) {
    Rig rig;
    Load(rig);
    rig.form.BubbleTop[c.bubble] = c.top;
    DrawAlways(rig, c.r);
    rig.form.Timer1_Timer();
    EXPECT_EQ(rig.form.BubbleTop[c.bubble], c.expected) << c.what;
  }
}

TEST(MotionTick, SwayIsInDoubleInTheStatedOrder) {
  // Angles where (T / 90) * (5i + 1) and T * (5i + 1) / 90 differ in the last bit.
  struct AngleCase {
    std::int16_t ticks_before;
    std::size_t bubble;
    double angle;
  };
  // T is ticks_before + 1, and T / 90 is taken first. Tick 9 with bubble 19 gives 0.1 * 96 + 2.5,
  // about 12.1, but one last-place unit above the double nearest to 12.1. Computing 9 * 96 / 90
  // would miss that unit.
  const AngleCase angles[] = {
      {8, 19, 0x1.8333333333334p+3},
      {10, 7, 0x1.b999999999999p+2},
      {1, 0, 2.0 / 90.0 + 2.5},
  };
  for (const AngleCase& c : angles) {
    Rig rig;
    Load(rig);
    rig.form.TickCount = TaggedNumber::FromInt16(c.ticks_before);
    DrawAlways(rig, 0.0f);
    rig.form.Timer1_Timer();
    // One sine is asked for per bubble, so the position in angles is the bubble's number.
    ASSERT_EQ(rig.sine.angles.size(), 20u);
    EXPECT_EQ(rig.sine.angles[c.bubble], c.angle) << "tick " << c.ticks_before + 1 << " bubble " << c.bubble;
  }

  // Steps where s * W / 100 and s * (W / 100) differ in the last bit.
  struct StepCase {
    double sine;
    float width;
    double step;
  };
  // The sine is multiplied by the width first: 0.3 * 9607.5 rounds to exactly 2882.25, and
  // dividing by 100 gives 28.8225.
  const StepCase steps[] = {
      {0.3, 9607.5f, 0x1.cd28f5c28f5c3p+4},
      {0.1, 9607.5f, 0x1.3370a3d70a3d7p+3},
  };
  for (const StepCase& c : steps) {
    Rig rig;
    Load(rig, 11520.0f, c.width);
    rig.sine.of = [&](double) { return c.sine; };
    DrawAlways(rig, 0.0f);
    rig.form.Timer1_Timer();
    // BubbleX was empty, so after one tick it holds the step itself. The sprite gets the same
    // value narrowed to single.
    EXPECT_EQ(rig.form.BubbleX[0].ToDouble(), c.step) << c.sine;
    EXPECT_EQ(rig.sprites.calls[1].twips, static_cast<float>(c.step)) << c.sine;
  }
}

// The re-entry test is strict, and on the full double value of BubbleX.
TEST(MotionTick, ReEntryNeedsTheEdgeStrictlyPassed) {
  struct Case {
    const char* what;
    std::int32_t top_before;  // bubble 0 rises by exactly 60 with no jitter
    double x;                 // with a sway of 0, BubbleX after the tick
    bool reenters;
  };
  const double width = 15360.0;
  const Case cases[] = {
      {"top at -1500", -1440, 0.0, false},
      {"top at -1501", -1441, 0.0, true},
      {"left at -1500", 0, -1500.0, false},
      {"left just past -1500", 0, std::nextafter(-1500.0, -2000.0), true},
      {"left at the width", 0, width, false},
      // The sprite is handed 15360 exactly, but the bubble is past the edge.
      {"left past the width by less than a single's rounding", 0, width + 0x1p-20, true},
      {"left inside", 0, 7000.0, false},
  };
  for (const Case& c : cases) {
    Rig rig;
    Load(rig);
    rig.form.BubbleTop[0] = c.top_before;
    rig.form.BubbleX[0] = TaggedNumber::FromDouble(c.x);
    // If bubble 0 does not re-enter, bubble 1 takes the 0.5 as its rise jitter instead. That does
    // no harm, since the checks look at bubble 0 and the number of draws.
    rig.random.values = {0.0f, 0.5f};  // rise, then re-entry if there is one
    DrawAlways(rig, 0.0f);
    rig.form.Timer1_Timer();

    // The sprite gets the position that passed the edge; the re-entry afterwards changes the
    // stored values alone.
    EXPECT_EQ(rig.sprites.calls[0].twips, static_cast<float>(c.top_before - 60)) << c.what;
    EXPECT_EQ(rig.sprites.calls[1].twips, static_cast<float>(c.x)) << c.what;
    if (c.reenters) {
      EXPECT_EQ(rig.form.BubbleTop[0], 11520) << c.what;
      EXPECT_EQ(rig.form.BubbleX[0].kind(), Kind::Single) << c.what;
      // The new column is the draw times the width, 0.5 * 15360. It replaces the old X and its
      // double kind.
      EXPECT_EQ(rig.form.BubbleX[0].ToDouble(), 7680.0) << c.what;
      EXPECT_EQ(rig.random.draws, 21u) << c.what;
    } else {
      EXPECT_EQ(rig.form.BubbleTop[0], c.top_before - 60) << c.what;
      EXPECT_EQ(rig.form.BubbleX[0].ToDouble(), c.x) << c.what;
      EXPECT_EQ(rig.random.draws, 20u) << c.what;
    }
  }
}

// Bubble 19 rises 250 a tick without jitter, so six ticks bring it to exactly -1500, which is not
// yet past the limit. The seventh reaches -1750 and re-enters.
TEST(MotionTick, FastestBubbleStaysAtMinus1500AndReEntersOneTickLater) {
  Rig rig;
  Load(rig);
  DrawAlways(rig, 0.0f);
  for (int tick = 1; tick <= 6; ++tick) rig.form.Timer1_Timer();
  EXPECT_EQ(rig.form.BubbleTop[19], -1500);
  rig.form.Timer1_Timer();
  EXPECT_EQ(rig.form.BubbleTop[19], 11520);
  // Six full ticks of 40 calls come first, then bubble 19's top at 2 * 19. Bubbles 16 to 18
  // re-enter in this same tick, so the index also relies on re-entry making no sprite call.
  EXPECT_EQ(rig.sprites.calls[6 * 40 + 38].twips, -1750.0f);  // shown where it passed the edge
}

TEST(MotionTick, ReEntryDrawsComeRightAfterTheBubblesRiseDraw) {
  Rig rig;
  Load(rig);
  // From -1450 bubble 3 rises at least 90 and bubble 7 at least 130, so both pass -1500 in this
  // tick.
  rig.form.BubbleTop[3] = -1450;
  rig.form.BubbleTop[7] = -1450;
  // Draw k answers k/32, so every jitter is exact and tells which draw it came from.
  for (int k = 0; k < 22; ++k) rig.random.values.push_back(static_cast<float>(k) / 32.0f);
  rig.form.Timer1_Timer();  // a 23rd draw would throw

  EXPECT_EQ(rig.random.draws, 22u);
  // Draws 4 and 9 are missing because bubbles 3 and 7 use them for their new columns. From bubble
  // 4 on the rise draw is therefore i + 1, and from bubble 8 on it is i + 2.
  const std::vector<int> rise_draw = {0, 1, 2, 3, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
  for (std::size_t i = 0; i < 20; ++i) {
    // Bubble 3 gives -60 - 30 - 1450 - 0.9375 = -1540.9375, which nearbyint takes to -1541. Bubble
    // 7 lands on the tie -1582.5 and goes to the even -1582, as the form's own rounding does.
    const float lifted = static_cast<float>(-60 - 10 * static_cast<int>(i) + (i == 3 || i == 7 ? -1450 : 0)) -
                         static_cast<float>(rise_draw[i]) * 10.0f / 32.0f;
    EXPECT_EQ(rig.sprites.calls[2 * i].twips, std::nearbyint(lifted)) << "bubble " << i;
  }
  EXPECT_EQ(rig.form.BubbleTop[3], 11520);
  EXPECT_EQ(rig.form.BubbleX[3].ToDouble(), 4.0 / 32.0 * 15360.0);
  EXPECT_EQ(rig.form.BubbleTop[7], 11520);
  EXPECT_EQ(rig.form.BubbleX[7].ToDouble(), 9.0 / 32.0 * 15360.0);

  // The re-entered bubble shows at the bottom only in the next tick, one rise and sway above it.
  rig.sprites.calls.clear();
  // Set only now, because during the first tick a surplus draw has to fail.
  DrawAlways(rig, 0.0f);
  rig.form.Timer1_Timer();
  EXPECT_EQ(rig.sprites.calls[2 * 3].twips, 11520.0f - 90.0f);
  EXPECT_EQ(rig.sprites.calls[2 * 3 + 1].twips, 1920.0f);
}

TEST(MotionTick, ReEntryPositionIsRoundedToSingle) {
  Rig rig;
  Load(rig);
  rig.form.BubbleTop[0] = -1441;
  rig.random.values = {0.0f, 0.35f};
  DrawAlways(rig, 0.0f);
  rig.form.Timer1_Timer();
  // 0.35f * 15360 is 5375.99990... in double; in single it is 5376.
  EXPECT_EQ(rig.form.BubbleX[0].kind(), Kind::Single);
  EXPECT_EQ(rig.form.BubbleX[0].ToDouble(), 5376.0);
}

// The count changes kind as it passes each limit; the motion must not notice.
TEST(MotionTick, TickCountWidensWithNoJumpInTheMotion) {
  struct Case {
    TaggedNumber before;
    // From 32766 the first tick gives 32767, still 16-bit, and the second 32768, which needs 32
    // bits. The other case crosses from 32-bit to double in the same way.
    Kind after_first, after_second;
  };
  const Case cases[] = {
      {TaggedNumber::FromInt16(32766), Kind::Int16, Kind::Int32},
      {TaggedNumber::FromInt32(2147483646), Kind::Int32, Kind::Double},
  };
  for (const Case& c : cases) {
    Rig widening;
    Rig plain;
    for (Rig* rig : {&widening, &plain}) {
      Load(*rig);
      rig->sine.of = [](double angle) { return std::sin(angle); };
      DrawAlways(*rig, 0.5f);
    }
    widening.form.TickCount = c.before;
    // The reference rig holds the same count as a double from the start, so its kind does not
    // change while the other's does.
    plain.form.TickCount = TaggedNumber::FromDouble(c.before.ToDouble());

    widening.form.Timer1_Timer();
    plain.form.Timer1_Timer();
    EXPECT_EQ(widening.form.TickCount.kind(), c.after_first);
    widening.form.Timer1_Timer();
    plain.form.Timer1_Timer();
    EXPECT_EQ(widening.form.TickCount.kind(), c.after_second);
    EXPECT_EQ(widening.form.TickCount.ToDouble(), c.before.ToDouble() + 2.0);

    // Compared without tolerance: a change of kind must not alter even the last bit of an angle or
    // position.
    EXPECT_EQ(widening.sine.angles, plain.sine.angles);
    EXPECT_EQ(widening.sprites.calls, plain.sprites.calls);
    for (std::size_t i = 0; i < 20; ++i) {
      EXPECT_EQ(widening.form.BubbleX[i].ToDouble(), plain.form.BubbleX[i].ToDouble()) << i;
    }
  }
}

// A re-entered bubble starts at ScreenHeight, and the next rise from there must not overflow.
TEST(MotionTick, TallScreensReEnterAtTheirHeight) {
  // 32767 is the largest 16-bit value and 36000 lies beyond it, so the row has to be kept in 32
  // bits.
  for (const float height : {32767.0f, 36000.0f}) {
    Rig rig;
    Load(rig, height);
    rig.form.BubbleTop[0] = -1441;
    DrawAlways(rig, 0.0f);
    rig.form.Timer1_Timer();
    const auto row = static_cast<std::int32_t>(height);
    EXPECT_EQ(rig.form.BubbleTop[0], row) << height;
    rig.sprites.calls.clear();
    rig.form.Timer1_Timer();
    EXPECT_EQ(rig.sprites.calls[0].twips, static_cast<float>(row - 60)) << height;
    EXPECT_EQ(rig.form.BubbleTop[0], row - 60) << height;
  }
}

// An error stops the tick at its step; what came before it stands.
TEST(MotionTick, ErrorStopsTheTickAtItsStep) {
  struct Case {
    const char* what;
    void (*arrange)(Rig&);
    const char* message;
    std::size_t sprite_calls;
    std::size_t draws;
    // Shows how far bubble 5 got: its start value if the rise failed, or -3 - 110 = -113 if the
    // top was stored before the failure.
    std::int32_t top5_after;
    bool x5_set;
  };
  // Bubble 5 rises by at least 110, which from here ends 10 below the smallest 32-bit integer.
  constexpr std::int32_t kLowTop = std::numeric_limits<std::int32_t>::min() + 100;
  const Case cases[] = {
      {"sprite 5 refuses its left edge",
       [](Rig& rig) {
         rig.sprites.refuse = [](const SpriteCall& call) {
           if (call.index == 5 && call.edge == Edge::Left) throw SaverError("index out of range");
         };
       },
       "index out of range", 11, 6, -3 - 50 - 60, true},
      {"random source fails at bubble 5's rise",
       [](Rig& rig) {
         // Undoes the endless draws set by DrawAlways, so the sixth draw, bubble 5's rise, finds
         // the five listed values used up.
         rig.random.repeat_last_forever = -1.0f;
         rig.random.values.assign(5, 0.0f);
       },
       "random values exhausted", 10, 5, -3, false},
      {"rise of bubble 5 below the 32-bit range", [](Rig& rig) { rig.form.BubbleTop[5] = kLowTop; }, "overflow",
       10, 6, kLowTop, false},
  };
  for (const Case& c : cases) {
    Rig rig;
    Load(rig);
    DrawAlways(rig, 0.0f);
    // Start values other than 0 tell an untouched bubble from one that was reset.
    rig.form.BubbleTop[5] = -3;
    rig.form.BubbleTop[6] = -7;
    // Runs after the defaults above, so a case can override them, as the overflow case does with
    // bubble 5's top.
    c.arrange(rig);
    try {
      rig.form.Timer1_Timer();
      ADD_FAILURE() << c.what << ": no error";
    } catch (const SaverError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.what;
    }
    // The count was advanced before the first bubble and is not rolled back by the error.
    EXPECT_EQ(rig.form.TickCount.ToDouble(), 2.0) << c.what;
    EXPECT_EQ(rig.form.BubbleIndex.ToDouble(), 5.0) << c.what;
    EXPECT_EQ(rig.sprites.calls.size(), c.sprite_calls) << c.what;
    EXPECT_EQ(rig.random.draws, c.draws) << c.what;
    for (std::size_t i = 0; i < 5; ++i) {
      EXPECT_EQ(rig.form.BubbleTop[i], -60 - 10 * static_cast<int>(i)) << c.what << ", bubble " << i;
      EXPECT_FALSE(rig.form.BubbleX[i].IsEmpty()) << c.what << ", bubble " << i;
    }
    EXPECT_EQ(rig.form.BubbleTop[5], c.top5_after) << c.what;
    EXPECT_EQ(!rig.form.BubbleX[5].IsEmpty(), c.x5_set) << c.what;
    EXPECT_EQ(rig.form.BubbleTop[6], -7) << c.what;
    EXPECT_TRUE(rig.form.BubbleX[6].IsEmpty()) << c.what;
  }
}

}  // namespace
}  // namespace tavik::testing
