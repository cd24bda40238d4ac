/*
 * Drives the schedule with made-up times instead of a clock, to pin ticks to a fixed grid of slots
 * counted from Start. Due tells whether a slot has been reached, Delivered moves the schedule on,
 * and UntilDue gives the wait that is left. Delivered follows a Due that answered true.
 */
#include "ui/runtime/tick_schedule.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace tavik::ui {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using Time = TickSchedule::Time;

constexpr Time kP = kTickPeriod;

TEST(TickSchedule, TicksSixtyFourTimesASecond) {
  EXPECT_EQ(std::chrono::seconds(1) / kTickPeriod, 64);
  // The period is exactly 15,625,000 ns, so slot 64 falls on the full second and the grid does not
  // drift.
  EXPECT_EQ(std::chrono::seconds(1) % kTickPeriod, nanoseconds::zero());
}

TEST(TickSchedule, NothingIsDueBeforeTheTimerStarts) {
  TickSchedule schedule;
  EXPECT_FALSE(schedule.Due(std::chrono::hours(1)));
  schedule.Start(milliseconds(100));
  EXPECT_FALSE(schedule.Due(milliseconds(100) + kP - nanoseconds(1)));
  EXPECT_TRUE(schedule.Due(milliseconds(100) + kP));
  EXPECT_EQ(schedule.UntilDue(milliseconds(100)), kP);
}

TEST(TickSchedule, AfterADeliveryTheNextTickIsTheFirstSlotStillAhead) {
  struct Case {
    const char* what;
    Time delivered;   // with the timer started at 0
    Time next;
  };
  const Case cases[] = {
      {"on time", kP, 2 * kP},
      {"a little late: the rate holds", kP + milliseconds(3), 2 * kP},
      {"exactly one slot late", 2 * kP, 3 * kP},
      {"a stall of half a second", kP + milliseconds(501), 34 * kP},
  };
  // The stall ends at 516.625 ms, just past slot 33 at 515.625 ms, so slot 34 at 531.25 ms is
  // next.
  for (const Case& c : cases) {
    TickSchedule schedule;
    schedule.Start(Time::zero());
    ASSERT_TRUE(schedule.Due(c.delivered)) << c.what;
    schedule.Delivered(c.delivered);
    EXPECT_FALSE(schedule.Due(c.next - nanoseconds(1))) << c.what;
    EXPECT_TRUE(schedule.Due(c.next)) << c.what;
    EXPECT_EQ(schedule.UntilDue(c.delivered), c.next - c.delivered) << c.what;
  }
}

TEST(TickSchedule, AStallIsFollowedByOneTickNotABacklog) {
  TickSchedule schedule;
  schedule.Start(Time::zero());
  const Time after_stall = milliseconds(500);
  int ticks = 0;
  // Everything that polls in the instant after the stall sees a single pending tick.
  for (Time now = after_stall; now < after_stall + milliseconds(1); now += nanoseconds(50'000)) {
    // 500 ms is exactly slot 32, and the next slot, at 515.625 ms, lies beyond the polled
    // millisecond.
    if (schedule.Due(now)) {
      ++ticks;
      schedule.Delivered(now);
    }
  }
  EXPECT_EQ(ticks, 1);
}

TEST(TickSchedule, DeliveringLateByLessThanAPeriodKeepsTheFullRate) {
  TickSchedule schedule;
  schedule.Start(Time::zero());
  int ticks = 0;
  // A loop that wakes up to 2 ms late every time still delivers 64 ticks a second.
  for (Time now = Time::zero(); now < std::chrono::seconds(10);) {
    // The wait is measured to the grid, so delays of 0, 1 and 2 ms do not add up. Tick 640 lands
    // on 10 s exactly, in a turn begun before it.
    now += schedule.UntilDue(now) + milliseconds(ticks % 3);
    if (schedule.Due(now)) {
      ++ticks;
      schedule.Delivered(now);
    }
  }
  EXPECT_EQ(ticks, 640);
}

}  // namespace
}  // namespace tavik::ui
