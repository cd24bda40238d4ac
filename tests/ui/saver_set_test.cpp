// The savers of every monitor run as one, against stages that record what they are given and
// pointer counters that count: a new or changed view gets a new saver while the others go on,
// one schedule ticks them all, input goes to the saver under it, the first ending ends them
// all, the pointer is given back once, and a pause is followed by one tick, never a burst.
#include "ui/savers/saver_set.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "tests/ui/saver_rig.hpp"

namespace tavik::ui {
namespace {

using std::chrono::milliseconds;
using Time = SaverSet::Time;

// A view's stage: a canvas that keeps nothing, which can be made to take no paint, and how often
// what was painted went out.
struct RecordingStage final : Stage {
  Canvas* Ready() override { return ready ? &canvas : nullptr; }
  void Painted() override { ++painted; }
  NoCanvas canvas;
  bool ready = true;
  int painted = 0;
};

constexpr Rect kLeft{0, 0, 800, 600};
constexpr Rect kRight{800, 0, 1600, 600};
constexpr Rect kBelow{0, 600, 800, 1200};
constexpr PointerState kNowhere{-1, -1, 0, 0};

// A set over stages of the test's own, named by letter.
struct Desk {
  Desk() = default;
  explicit Desk(PointerCounter& shared) : set(shared) {}

  // The views NAME=area, the key being the name's letter.
  std::vector<SaverView> Views(const std::vector<std::pair<char, Rect>>& views) {
    std::vector<SaverView> out;
    for (const auto& [name, area] : views) {
      out.push_back({area, std::string(1, name), static_cast<std::uintptr_t>(name), &stages[name]});
    }
    return out;
  }
  void Follow(const std::vector<std::pair<char, Rect>>& views, Time now = Time::zero()) {
    set.Follow(Views(views), kNowhere, now);
  }
  // The saver of each view, by name.
  std::map<std::string, const Runtime*> Savers() const {
    std::map<std::string, const Runtime*> savers;
    for (const auto& [name, runtime] : set.Savers()) savers[name] = runtime;
    return savers;
  }
  std::vector<long long> Ticks() const {
    std::vector<long long> ticks;
    for (const auto& [name, runtime] : set.Savers()) ticks.push_back(runtime->Ticks());
    return ticks;
  }

  std::map<char, RecordingStage> stages;
  std::deque<bool> visibility;  // what the set told of the pointer, in order
  SaverSet set{[this](bool visible) { visibility.push_back(visible); }};
};

TEST(SaverSet, ANewOrChangedViewGetsANewSaverAndTheOthersGoOn) {
  struct Case {
    const char* what;
    std::vector<std::pair<char, Rect>> then;
    std::vector<std::string> kept;   // the savers that go on
    std::vector<std::string> made;   // the new ones
  };
  const std::vector<Case> cases = {
      {"the same layout", {{'A', kLeft}, {'B', kRight}}, {"A", "B"}, {}},
      {"a view added", {{'A', kLeft}, {'B', kRight}, {'C', kBelow}}, {"A", "B"}, {"C"}},
      {"a view gone", {{'B', kRight}}, {"B"}, {}},
      {"a view grown", {{'A', kLeft}, {'B', {800, 0, 1600, 1200}}}, {"A"}, {"B"}},
      {"a view moved, at its size", {{'A', kLeft}, {'B', {800, 600, 1600, 1200}}}, {"A"}, {"B"}},
      {"another view at the same place", {{'A', kLeft}, {'C', kRight}}, {"A"}, {"C"}},
      {"the same views in another order", {{'B', kRight}, {'A', kLeft}}, {"B", "A"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Desk desk;
    desk.Follow({{'A', kLeft}, {'B', kRight}});
    desk.set.Show(kNowhere, Time::zero());
    const auto before = desk.Savers();
    desk.Follow(c.then, milliseconds(100));
    const auto after = desk.Savers();
    ASSERT_EQ(desk.set.Size(), c.then.size());
    for (const std::string& name : c.kept) EXPECT_EQ(after.at(name), before.at(name)) << name;
    for (const std::string& name : c.made) {
      const Runtime* saver = after.at(name);
      EXPECT_TRUE(!before.contains(name) || saver != before.at(name)) << name;
      // Started from its designed layout at the view's size, and shown at once.
      EXPECT_EQ(saver->Ticks(), 0);
      EXPECT_EQ(saver->ShownAt(), milliseconds(100)) << name;
    }
    // The order of the views is the set's, which the measuring report follows.
    std::vector<std::string> order;
    for (const auto& [name, runtime] : desk.set.Savers()) order.push_back(name);
    std::vector<std::string> expected;
    for (const auto& [name, area] : c.then) expected.push_back(std::string(1, name));
    EXPECT_EQ(order, expected);
  }
}

TEST(SaverSet, ASaverOfANewSizeHasThatScreen) {
  Desk desk;
  desk.Follow({{'A', kLeft}});
  desk.Follow({{'A', {0, 0, 1024, 768}}});
  EXPECT_EQ(desk.Savers().at("A")->Scene().Width(), 1024);
  EXPECT_EQ(desk.Savers().at("A")->Scene().Height(), 768);
}

TEST(SaverSet, OneScheduleTicksEverySaverOnTheSameSlots) {
  Desk desk;
  desk.Follow({{'A', kLeft}, {'B', kRight}});
  desk.set.Show(kNowhere, Time::zero());
  // A third view comes 5 ms later: it joins the schedule rather than starting one of its own.
  desk.Follow({{'A', kLeft}, {'B', kRight}, {'C', kBelow}}, milliseconds(5));
  std::vector<Time> waits;
  int wakeups = 0;
  for (Time now = milliseconds(5); now < milliseconds(1000);) {
    const Time wait = desk.set.Frame(now);
    ASSERT_GT(wait, Time::zero());
    ASSERT_LE(wait, kTickPeriod);
    now += wait;
    ++wakeups;
  }
  // One wake-up a tick, for all three together.
  EXPECT_EQ(wakeups, 64);
  EXPECT_EQ(desk.Ticks(), (std::vector<long long>{63, 63, 63}));
  // After a stall of any length, exactly one tick each, and the slots after it.
  desk.set.Frame(milliseconds(5000));
  EXPECT_EQ(desk.Ticks(), (std::vector<long long>{64, 64, 64}));
  desk.set.Frame(milliseconds(5001));
  EXPECT_EQ(desk.Ticks(), (std::vector<long long>{64, 64, 64}));
}

TEST(SaverSet, NoTickBeforeShownAndAStageThatTakesNoPaintKeepsOneTick) {
  Desk desk;
  desk.Follow({{'A', kLeft}, {'B', kRight}});
  EXPECT_EQ(desk.set.Frame(milliseconds(100)), Time::max());
  EXPECT_EQ(desk.Ticks(), (std::vector<long long>{0, 0}));
  desk.set.Show(kNowhere, milliseconds(100));
  EXPECT_EQ(desk.stages['A'].painted, 1) << "painted whole once shown";
  desk.stages['B'].ready = false;
  // Three slots pass while B's buffers are all with its compositor: A ticks on each, B once
  // when it can paint again.
  for (int slot = 1; slot <= 3; ++slot) desk.set.Frame(milliseconds(100) + slot * kTickPeriod);
  EXPECT_EQ(desk.Ticks(), (std::vector<long long>{3, 0}));
  // With no stage that can paint, the release that frees a buffer wakes the backend, not the
  // schedule.
  desk.stages['A'].ready = false;
  EXPECT_EQ(desk.set.Frame(milliseconds(100) + 3 * kTickPeriod + milliseconds(1)), Time::max());
  desk.stages['A'].ready = true;
  desk.stages['B'].ready = true;
  desk.set.Frame(milliseconds(100) + 3 * kTickPeriod + milliseconds(2));
  desk.set.Frame(milliseconds(100) + 3 * kTickPeriod + milliseconds(3));
  EXPECT_EQ(desk.Ticks(), (std::vector<long long>{3, 1}));
}

TEST(SaverSet, APauseStopsTicksAndPaintsAndIsFollowedByOneTick) {
  for (const bool one_view : {false, true}) {
    SCOPED_TRACE(one_view ? "one view paused" : "all paused");
    Desk desk;
    desk.Follow({{'A', kLeft}, {'B', kRight}});
    desk.set.Show(kNowhere, Time::zero());
    desk.set.Frame(kTickPeriod);
    ASSERT_EQ(desk.Ticks(), (std::vector<long long>{1, 1}));
    if (one_view) {
      desk.set.Pause(desk.stages['B'], true);
    } else {
      desk.set.Pause(true);
    }
    const int painted = desk.stages['B'].painted;
    for (int slot = 2; slot < 200; ++slot) {
      const Time wait = desk.set.Frame(slot * kTickPeriod);
      if (!one_view) {
        EXPECT_EQ(wait, Time::max()) << "no wake-up while nobody sees them";
      }
    }
    EXPECT_EQ(desk.stages['B'].painted, painted);
    EXPECT_EQ(desk.Savers().at("B")->Ticks(), 1);
    if (one_view) {
      desk.set.Pause(desk.stages['B'], false);
    } else {
      desk.set.Pause(false);
    }
    // One tick at once, between slots, and none more until the next slot.
    const Time resumed = 200 * kTickPeriod + milliseconds(3);
    desk.set.Frame(resumed);
    desk.set.Frame(resumed + milliseconds(1));
    EXPECT_EQ(desk.Savers().at("B")->Ticks(), 2);
    desk.set.Frame(201 * kTickPeriod);
    EXPECT_EQ(desk.Savers().at("B")->Ticks(), 3);
  }
}

TEST(SaverSet, TheTimerOfThePlatformTicksEveryShownSaverOnce) {
  Desk desk;
  desk.Follow({{'A', kLeft}, {'B', kRight}});
  desk.set.TimerFired();
  EXPECT_EQ(desk.Ticks(), (std::vector<long long>{0, 0}));
  desk.set.Show(kNowhere, Time::zero());
  desk.set.TimerFired();
  desk.set.TimerFired();
  EXPECT_EQ(desk.Ticks(), (std::vector<long long>{2, 2}));
}

// Input goes to the saver of the view under its position, in that window's pixels; a position
// on no view goes to the first. Each case shows the savers with the pointer at `rest` and then
// moves it: to the same place (no movement, for the saver it goes to) or elsewhere.
TEST(SaverSet, InputGoesToTheSaverUnderIt) {
  struct Case {
    const char* what;
    PointerState rest;
    PointerState to;
    const char* ended;  // the saver that the move ends, or none
  };
  const std::vector<Case> cases = {
      {"resting on the second view, a move there", {1200, 300}, {1201, 300}, "B"},
      {"resting on the second view, no move", {1200, 300}, {1200, 300}, nullptr},
      {"resting on no view, no move", {1200, 900}, {1200, 900}, nullptr},
      {"on no view, a move there ends the first", {1200, 900}, {1200, 901}, "A"},
      {"onto the first from the second", {1200, 300}, {100, 300}, "A"},
      {"at the seam: the left edge belongs to the right view", {800, 0}, {799, 0}, "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Desk desk;
    desk.Follow({{'A', kLeft}, {'B', kRight}});
    desk.set.Show(c.rest, Time::zero());
    PointerState at = c.to;
    Stage* stage = desk.set.Under(at);
    ASSERT_NE(stage, nullptr);
    desk.set.PointerMoved(*stage, at);
    const auto savers = desk.Savers();
    EXPECT_EQ(savers.at("A")->Unloaded(), c.ended != nullptr && std::string(c.ended) == "A");
    EXPECT_EQ(savers.at("B")->Unloaded(), c.ended != nullptr && std::string(c.ended) == "B");
    EXPECT_EQ(desk.set.Ended(), c.ended != nullptr);
  }
  SaverSet empty;
  PointerState at{10, 10, 0, 0};
  EXPECT_EQ(empty.Under(at), nullptr);
}

TEST(SaverSet, TheFirstEndingEndsThemAllAndDropsWhatFollows) {
  Desk desk;
  desk.Follow({{'A', kLeft}, {'B', kRight}});
  desk.set.Show(kNowhere, Time::zero());
  desk.set.KeyDown(desk.stages['B'], 65, 0);
  EXPECT_TRUE(desk.set.Ended());
  const int painted = desk.stages['A'].painted;
  // Nothing more reaches the savers left: no input, no tick, no paint, no new view.
  desk.set.KeyDown(desk.stages['A'], 65, 0);
  desk.set.ButtonDown(desk.stages['A'], 1, 0, 5, 5);
  EXPECT_EQ(desk.set.Frame(10 * kTickPeriod), Time::max());
  desk.set.TimerFired();
  desk.Follow({{'A', kLeft}, {'C', kBelow}});
  EXPECT_FALSE(desk.Savers().at("A")->Unloaded());
  EXPECT_EQ(desk.Savers().at("A")->Ticks(), 0);
  EXPECT_EQ(desk.stages['A'].painted, painted);
  EXPECT_EQ(desk.set.Size(), 2u);
}

// Each saver with a counter of its own: the pointer hides with the first saver's load, shows
// once every saver's counter says so, and is given back once, whichever way the savers end.
TEST(SaverSet, EachSaversPointerIsGivenBackOnce) {
  for (const bool by_input : {true, false}) {
    SCOPED_TRACE(by_input ? "ended by a key" : "ended by a signal");
    Desk desk;
    desk.Follow({{'A', kLeft}, {'B', kRight}});
    EXPECT_EQ(desk.visibility, (std::deque<bool>{false}));
    EXPECT_FALSE(desk.set.PointerVisible(desk.stages['A']));
    desk.set.Show(kNowhere, Time::zero());
    // A saver made again on a new size hides its own pointer, which stays hidden throughout.
    desk.Follow({{'A', kLeft}, {'B', {800, 0, 1600, 1200}}});
    EXPECT_EQ(desk.visibility, (std::deque<bool>{false}));
    if (by_input) desk.set.KeyDown(desk.stages['A'], 65, 0);
    EXPECT_EQ(desk.visibility, (std::deque<bool>{false}));
    desk.set.GiveBack();
    desk.set.GiveBack();
    EXPECT_EQ(desk.visibility, (std::deque<bool>{false, true}));
    EXPECT_TRUE(desk.set.PointerVisible(desk.stages['A']));
    EXPECT_TRUE(desk.set.PointerVisible(desk.stages['B']));
  }
}

// One counter for all (Win32's): each saver's load takes its step, a saver made again gives its
// own back, and the counter ends where it started, whichever way the savers end.
TEST(SaverSet, ASharedPointerIsGivenBackOnce) {
  for (const bool by_input : {true, false}) {
    SCOPED_TRACE(by_input ? "ended by a key" : "ended by a signal");
    CountingPointer shared(0);
    Desk desk(shared);
    desk.Follow({{'A', kLeft}, {'B', kRight}, {'C', kBelow}});
    EXPECT_EQ(shared.Count(), -3);
    desk.set.Show(kNowhere, Time::zero());
    desk.Follow({{'A', kLeft}, {'B', {800, 0, 1600, 1200}}, {'C', kBelow}});
    EXPECT_EQ(shared.Count(), -3) << "a saver made again keeps the count of one layout";
    desk.Follow({{'A', kLeft}});
    EXPECT_EQ(shared.Count(), -1);
    desk.Follow({{'A', kLeft}, {'C', kBelow}});
    EXPECT_EQ(shared.Count(), -2);
    if (by_input) desk.set.ButtonDown(desk.stages['C'], 1, 0, 5, 5);
    desk.set.GiveBack();
    desk.set.GiveBack();
    EXPECT_EQ(shared.Count(), 0);
  }
}

}  // namespace
}  // namespace tavik::ui
