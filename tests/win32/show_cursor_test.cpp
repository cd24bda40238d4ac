// Mouse_Off and Mouse_On against the real ShowCursor of User32, with every call counted.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/frm_tavik.hpp"
#include "core/platform.hpp"
#include "tests/core/pointer_visibility_cases.hpp"
#include "ui/runtime/runtime.hpp"
#include "ui/win32/user_pointer.hpp"

namespace tavik::ui::win32 {
namespace {

// Passes each call on to the real counter and keeps what it answered.
class CountedPointer final : public PointerCounter {
 public:
  std::int32_t ShowCursor(std::int32_t show) override {
    const std::int32_t count = real_.ShowCursor(show);
    results.push_back(count);
    return count;
  }
  std::vector<std::int32_t> results;

 private:
  UserPointer real_;
};

// The rest of the platform, which pointer visibility never touches.
struct IdlePlatform final : ScreenMetrics, RandomSource, Sine, SpriteSurface, WindowHost {
  float HeightTwips() override { return 11520.0f; }
  float WidthTwips() override { return 15360.0f; }
  float Next() override { return 0.0f; }
  double Of(double) override { return 0.0; }
  void SetTop(int, float) override {}
  void SetLeft(int, float) override {}
  void Unload() override {}
};

// The counter belongs to the thread's input state and outlives each test, so every test moves it
// to its starting value and puts it back at 0 afterwards.
class ShowCursorTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(Current(), 0); }
  void TearDown() override { MoveTo(0); }

  static int Current() {
    ::ShowCursor(TRUE);
    return ::ShowCursor(FALSE);
  }
  static void MoveTo(int target) {
    int count = Current();
    while (count < target) count = ::ShowCursor(TRUE);
    while (count > target) count = ::ShowCursor(FALSE);
  }

  frmTavik Form() {
    return frmTavik(Platform{idle_, idle_, idle_, idle_, pointer_, idle_});
  }

  IdlePlatform idle_;
  CountedPointer pointer_;
};

TEST_F(ShowCursorTest, AdapterPassesTheRealCountThrough) {
  UserPointer user;
  EXPECT_EQ(user.ShowCursor(0), -1);
  EXPECT_EQ(user.ShowCursor(0), -2);
  EXPECT_EQ(user.ShowCursor(-1), -1);  // all bits set shows, as any non-zero value does
  EXPECT_EQ(user.ShowCursor(1), 0);
  EXPECT_EQ(Current(), 0);
}

using ::tavik::testing::PointerRoundTripCase;
using ::tavik::testing::PointerStepCase;

TEST_F(ShowCursorTest, EachLoopStopsRightAfterCrossingTheThreshold) {
  for (const PointerStepCase& c : ::tavik::testing::PointerStepCases()) {
    SCOPED_TRACE(c.what);
    MoveTo(c.start);
    pointer_.results.clear();
    frmTavik form = Form();
    if (c.hide) {
      form.Mouse_Off();
    } else {
      form.Mouse_On();
    }
    EXPECT_EQ(pointer_.results, c.counts);
    EXPECT_EQ(Current(), c.counts.back());
  }
}

// Hiding and then showing again does not bring back an earlier count: from 2 it ends at 0.
TEST_F(ShowCursorTest, OffThenOnEndsVisibleAtZero) {
  for (const PointerRoundTripCase& c : ::tavik::testing::PointerRoundTripCases()) {
    SCOPED_TRACE(::testing::Message() << "from " << c.start);
    MoveTo(c.start);
    frmTavik form = Form();
    pointer_.results.clear();
    form.Mouse_Off();
    EXPECT_EQ(pointer_.results, c.off);
    pointer_.results.clear();
    form.Mouse_On();
    EXPECT_EQ(pointer_.results, c.on);
    EXPECT_EQ(Current(), 0);
  }
}

// Every monitor's saver runs on the one thread, so all of them hide and show the pointer
// through its one counter: each load hides it one step further, the one FormEnd that runs
// shows it again, and a start again at a new layout, which shows it before the new savers
// hide it, leaves it where one run leaves it.
TEST_F(ShowCursorTest, SaversOfSeveralMonitorsShareTheThreadsCounter) {
  struct Case {
    std::string what;
    int monitors;
    int ending;           // whose input ends them all
    bool started_again;  // the layout changed once while they ran
  };
  const std::vector<Case> cases = {
      {"one monitor", 1, 0, false},
      {"two, ended on the primary", 2, 0, false},
      {"three, ended on the last", 3, 2, false},
      {"two, started again at a new layout, ended on the second", 2, 1, true},
  };
  UserPointer user;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MoveTo(0);
    auto start = [&] {
      std::vector<std::unique_ptr<Runtime>> savers;
      for (int i = 0; i < c.monitors; ++i) {
        savers.push_back(std::make_unique<Runtime>(800, 600, user));
        savers.back()->Load();
        savers.back()->Shown({0, 0, 0, 0}, std::chrono::milliseconds(0));
      }
      return savers;
    };
    auto savers = start();
    if (c.started_again) {
      savers.front()->RestorePointer();
      savers = start();
    }
    EXPECT_EQ(Current(), -c.monitors) << "hidden over every monitor";
    savers[static_cast<std::size_t>(c.ending)]->KeyDown(65, 0);
    EXPECT_TRUE(savers[static_cast<std::size_t>(c.ending)]->Unloaded());
    EXPECT_EQ(Current(), 0) << "visible once the saver has ended";
  }
}

}  // namespace
}  // namespace tavik::ui::win32
