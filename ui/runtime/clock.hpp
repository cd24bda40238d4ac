#pragma once

#include <chrono>

#include "ui/runtime/tick_schedule.hpp"

namespace tavik::ui {

// The time that every backend gives the runtime: the monotonic clock the tick schedule needs.
inline TickSchedule::Time Now() {
  return std::chrono::duration_cast<TickSchedule::Time>(
      std::chrono::steady_clock::now().time_since_epoch());
}

}  // namespace tavik::ui
