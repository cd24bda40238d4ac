/*
 * Reduces the reported monitors to distinct, non-empty rectangles, then marks one as primary and
 * moves it to the front, so the result is never empty and carries exactly one primary flag.
 */
#include "ui/win32/monitor_layout.hpp"

#include <algorithm>

namespace tavik::ui::win32 {

namespace {

bool AtOrigin(const Monitor& monitor) {
  const Rect& a = monitor.area;
  // Right and bottom edges are exclusive: a monitor spanning -1920 to 0 does not hold the origin,
  // its neighbour from 0 to 1920 does.
  return a.left <= 0 && 0 < a.right && a.top <= 0 && 0 < a.bottom;
}

}  // namespace

std::vector<Monitor> SaverLayout(std::span<const Monitor> monitors, const Rect& fallback) {
  std::vector<Monitor> shown;
  for (const Monitor& monitor : monitors) {
    if (monitor.area.Empty()) continue;
    const bool covered = std::any_of(shown.begin(), shown.end(), [&](const Monitor& other) {
      return other.area == monitor.area;
    });
    if (!covered) shown.push_back(Monitor{monitor.area, false});
  }
  if (shown.empty()) return {Monitor{fallback, true}};

  auto primary = std::find_if(monitors.begin(), monitors.end(), [](const Monitor& monitor) {
    return monitor.primary && !monitor.area.Empty();
  });
  auto first = shown.begin();
  if (primary != monitors.end()) {
    // Matched by area, because the flagged monitor may be a mirror dropped above; its rectangle is
    // still in the list, so the search cannot come back empty.
    first = std::find_if(shown.begin(), shown.end(),
                         [&](const Monitor& m) { return m.area == primary->area; });
  } else if (auto origin = std::find_if(shown.begin(), shown.end(), AtOrigin);
             origin != shown.end()) {
    first = origin;
  }
  first->primary = true;
  // The primary to the front, the others in the order the system listed them.
  std::rotate(shown.begin(), first, first + 1);
  return shown;
}

}  // namespace tavik::ui::win32
