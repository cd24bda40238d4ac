#include "ui/savers/monitor_layout.hpp"

#include <algorithm>
#include <utility>

namespace tavik::ui {

namespace {

bool AtOrigin(const Monitor& monitor) { return Holds(monitor.area, 0, 0); }

}  // namespace

std::vector<Monitor> SaverLayout(std::vector<Monitor> reported, const Rect& screen) {
  std::vector<Monitor> shown;
  for (Monitor& monitor : reported) {
    monitor.area = Intersect(monitor.area, screen);
    if (!monitor.area.Empty()) shown.push_back(std::move(monitor));
  }
  if (shown.empty()) return {Monitor{"", screen, true}};

  // The first named primary, else the one at the origin, else the first, goes to the front;
  // of a mirror and the monitor it shows, that one is kept.
  auto first = std::find_if(shown.begin(), shown.end(), [](const Monitor& m) { return m.primary; });
  if (first == shown.end()) first = std::find_if(shown.begin(), shown.end(), AtOrigin);
  if (first == shown.end()) first = shown.begin();
  std::rotate(shown.begin(), first, first + 1);
  for (Monitor& monitor : shown) monitor.primary = false;
  shown.front().primary = true;

  std::vector<Monitor> layout;
  for (Monitor& monitor : shown) {
    const bool mirror = std::any_of(layout.begin(), layout.end(), [&](const Monitor& taken) {
      return taken.area == monitor.area;
    });
    if (!mirror) layout.push_back(std::move(monitor));
  }
  return layout;
}

}  // namespace tavik::ui
