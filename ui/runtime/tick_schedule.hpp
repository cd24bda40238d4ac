#pragma once

#include <chrono>

namespace tavik::ui {

// 1/64 s: what the Windows window timer gives a 1 ms request on a default system clock.
inline constexpr std::chrono::nanoseconds kTickPeriod{15'625'000};

// When Timer1's ticks fall due. Ticks fall on a fixed grid of periods from the start, so the
// rate holds at 64 a second however late each one is delivered; but the timer never queues:
// at most one tick is pending, and the slots that passed while the program was busy are
// dropped, so after a stall of any length exactly one tick follows at once.
class TickSchedule {
 public:
  using Time = std::chrono::nanoseconds;  // on any monotonic clock

  explicit TickSchedule(Time period = kTickPeriod) : period_(period) {}

  // The timer is enabled at `now`: the first tick falls due one period later.
  void Start(Time now) {
    started_ = true;
    next_ = now + period_;
  }
  bool Started() const { return started_; }
  bool Due(Time now) const { return started_ && now >= next_; }
  // How long until the next tick falls due (zero when it is due already).
  Time UntilDue(Time now) const { return Due(now) ? Time::zero() : next_ - now; }
  // The pending tick was delivered at `now`: the next one is the first slot after `now`.
  void Delivered(Time now) {
    if (now >= next_) next_ += period_ * ((now - next_) / period_ + 1);
  }

 private:
  Time period_;
  Time next_{};
  bool started_ = false;
};

}  // namespace tavik::ui
