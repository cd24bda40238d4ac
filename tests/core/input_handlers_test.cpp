/*
 * Checks which input ends the saver and what ending consists of. The form records the first mouse
 * position it is given, and a later move ends the saver once either coordinate differs; clicks,
 * keys and buttons end it whether or not a position is known. Ending shows as one unload of the
 * fake window and a pointer counter back at 0, the counter first. Tests that loop over cases build
 * a new Rig each time, because both fakes accumulate.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/core/fakes.hpp"

namespace tavik::testing {
namespace {

using Kind = TaggedNumber::Kind;

// Loaded, with the pointer hidden from a counter that started at 0.
class InputHandlers : public ::testing::Test {
 protected:
  void SetUp() override {
    rig.form.Form_Load();
    // Form_Load has already hidden the pointer, taking the counter from 0 to -1. Dropping that
    // call from the log lets a test read the log as the handlers' own calls.
    rig.pointer.calls.clear();
  }

  bool Ended() const { return rig.window.unloads > 0; }

  Rig rig;
};

TEST_F(InputHandlers, FirstMoveOnlyRecordsThePosition) {
  rig.form.Form_MouseMove(1, 0, 7215.0f, 45.0f);  // with a button held, like any move
  EXPECT_FALSE(Ended());
  EXPECT_EQ(rig.form.MouseKnown, -1);
  EXPECT_EQ(rig.form.MouseX.kind(), Kind::Single);
  EXPECT_EQ(rig.form.MouseX.ToDouble(), 7215.0);
  EXPECT_EQ(rig.form.MouseY, 45.0f);
  EXPECT_TRUE(rig.pointer.calls.empty());
}

TEST_F(InputHandlers, RepeatedReportsOfTheFirstPositionKeepTheSaverGoing) {
  for (int i = 0; i < 3; ++i) rig.form.Form_MouseMove(0, 0, 0.0f, 0.0f);
  rig.form.Form_MouseMove(2, 1, -0.0f, 0.0f);  // -0 equals 0 as a single
  EXPECT_FALSE(Ended());
  EXPECT_EQ(rig.pointer.count, -1);
}

TEST_F(InputHandlers, LaterMoveElsewhereEnds) {
  struct Case {
    const char* what;
    float x, y;
  };
  const float x0 = 4800.0f;
  const float y0 = 3600.0f;
  const Case cases[] = {
      {"X alone by a pixel", x0 + 15.0f, y0},
      {"Y alone by a pixel", x0, y0 - 15.0f},
      {"X alone by the least single step", std::nextafter(x0, 1e9f), y0},
      {"Y alone by the least single step", x0, std::nextafter(y0, 0.0f)},
      {"both", 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    Rig fresh;
    fresh.form.Form_Load();
    fresh.form.Form_MouseMove(0, 0, x0, y0);
    fresh.form.Form_MouseMove(0, 0, c.x, c.y);
    EXPECT_EQ(fresh.window.unloads, 1) << c.what;
    EXPECT_EQ(fresh.pointer.count, 0) << c.what;
    // The recorded position is never updated.
    EXPECT_EQ(fresh.form.MouseX.ToDouble(), x0) << c.what;
    EXPECT_EQ(fresh.form.MouseY, y0) << c.what;
  }
}

TEST_F(InputHandlers, EveryOtherHandledEventEndsBeforeOrAfterAMove) {
  struct Case {
    const char* what;
    void (*handle)(frmTavik&);
  };
  const Case cases[] = {
      {"click", [](frmTavik& f) { f.Form_Click(); }},
      {"key", [](frmTavik& f) { f.Form_KeyDown(65, 0); }},
      {"shift key alone", [](frmTavik& f) { f.Form_KeyDown(16, 1); }},
      {"button press", [](frmTavik& f) { f.Form_MouseDown(1, 0, 100.0f, 200.0f); }},
      {"button release", [](frmTavik& f) { f.Form_MouseUp(2, 0, 100.0f, 200.0f); }},
  };
  for (const Case& c : cases) {
    // Without a move no position is recorded yet, so these handlers must not depend on one.
    for (const bool moved_first : {false, true}) {
      Rig fresh;
      fresh.form.Form_Load();
      if (moved_first) fresh.form.Form_MouseMove(0, 0, 100.0f, 200.0f);
      fresh.pointer.calls.clear();
      c.handle(fresh.form);
      EXPECT_EQ(fresh.window.unloads, 1) << c.what << (moved_first ? " after a move" : "");
      EXPECT_EQ(fresh.pointer.calls, std::vector<std::int32_t>{-1}) << c.what;
      EXPECT_EQ(fresh.pointer.count, 0) << c.what;
    }
  }
}

TEST_F(InputHandlers, FormEndShowsThePointerBeforeUnloading) {
  rig.pointer.count = -3;  // hidden more deeply by other code
  // A value the counter does not take here, so the check also fails if on_unload is not called.
  std::int32_t count_at_unload = 99;
  rig.window.on_unload = [&] { count_at_unload = rig.pointer.count; };
  rig.form.FormEnd();
  EXPECT_EQ(count_at_unload, 0);
  // From -3 the steps give -2, -1 and 0, hence three show calls.
  EXPECT_EQ(rig.pointer.calls, (std::vector<std::int32_t>{-1, -1, -1}));
  EXPECT_EQ(rig.window.unloads, 1);
}

}  // namespace
}  // namespace tavik::testing
