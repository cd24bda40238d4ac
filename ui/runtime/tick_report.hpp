#pragma once

#include <chrono>
#include <cstdio>

#include "ui/runtime/clock.hpp"
#include "ui/runtime/runtime.hpp"

namespace tavik::ui {

// For the measuring build (tavik-stats) only: how many ticks the timer really delivered since
// the window showed, on stderr, as the measuring scripts read it. `where` names the output
// when there are several.
inline void ReportTicks(const Runtime& saver, const char* where = nullptr) {
  const Runtime::Time now = Now();
  const bool shown = saver.ShownAt() != Runtime::Time{};
  const double seconds = std::chrono::duration<double>(now - saver.ShownAt()).count();
  std::fprintf(stderr, "tavik-stats: %lld ticks in %.3f s%s%s\n", saver.Ticks(),
               shown ? seconds : 0.0, where != nullptr ? " on " : "",
               where != nullptr ? where : "");
}

}  // namespace tavik::ui
