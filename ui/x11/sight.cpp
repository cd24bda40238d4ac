/*
 * Gathers three signs that nobody can see the windows: the server's screen saver, the monitor's
 * power state and the windows' visibility. Handle learns the first and last from events, while
 * Turn polls the power state when NextDeadline falls due. Unseen only combines the stored answers,
 * without asking the server.
 */
#include "ui/x11/sight.hpp"

#include <X11/extensions/dpms.h>
#include <X11/extensions/scrnsaver.h>

#include <algorithm>
#include <chrono>

namespace tavik::ui::x11 {

namespace {

// The monitor's power state costs a round trip to read; nobody sees a monitor that comes on
// again before it is read anyway, as the input that wakes it ends the saver.
constexpr Runtime::Time kDpmsInterval = std::chrono::seconds(20);

bool SaverShows(int state) { return state == ScreenSaverOn || state == ScreenSaverCycle; }

}  // namespace

bool ServerSaverOn(Display* display, Window root) {
  int event_base = 0;
  int error_base = 0;
  if (!XScreenSaverQueryExtension(display, &event_base, &error_base)) return false;
  bool on = false;
  if (XScreenSaverInfo* info = XScreenSaverAllocInfo()) {
    if (XScreenSaverQueryInfo(display, root, info)) on = SaverShows(info->state);
    XFree(info);
  }
  return on;
}

Sight::Sight(Display* display, Window root) : display_(display), root_(root) {
  int event_base = 0;
  int error_base = 0;
  if (XScreenSaverQueryExtension(display_, &event_base, &error_base)) {
    saver_events_ = event_base;
    // Selected before the state is read, so that a change between the two still arrives as an
    // event.
    XScreenSaverSelectInput(display_, root_, ScreenSaverNotifyMask);
    saver_on_ = ServerSaverOn(display_, root_);
  }
  dpms_ = DPMSQueryExtension(display_, &event_base, &error_base) && DPMSCapable(display_);
}

Sight::~Sight() {
  if (saver_events_) XScreenSaverSelectInput(display_, root_, 0);
}

void Sight::Follow(const std::vector<Window>& windows) {
  std::vector<Shown> now;
  for (const Window window : windows) {
    const auto known = std::find_if(windows_.begin(), windows_.end(),
                                     [&](const Shown& shown) { return shown.window == window; });
    // A window already followed keeps its state: the server reports visibility only on a change,
    // so a reset would count a hidden window as seen.
    now.push_back(known != windows_.end() ? *known : Shown{window, false});
  }
  windows_ = std::move(now);
}

void Sight::Handle(const XEvent& event) {
  if (event.type == VisibilityNotify) {
    for (Shown& shown : windows_) {
      if (shown.window == event.xvisibility.window) {
        // A partly covered window still counts as seen.
        shown.obscured = event.xvisibility.state == VisibilityFullyObscured;
      }
    }
  } else if (saver_events_ && event.type == *saver_events_ + ScreenSaverNotify) {
    const auto& notify = reinterpret_cast<const XScreenSaverNotifyEvent&>(event);
    if (notify.root == root_) saver_on_ = SaverShows(notify.state);
  }
}

void Sight::Turn(Runtime::Time now) {
  if (!dpms_ || now < next_dpms_) return;
  // Read at 100 s, the state is next due at 120 s, even if DPMSInfo fails, which counts the
  // monitor as on.
  next_dpms_ = now + kDpmsInterval;
  CARD16 level = DPMSModeOn;
  BOOL enabled = False;
  monitor_off_ = DPMSInfo(display_, &level, &enabled) && enabled && level != DPMSModeOn;
}

Runtime::Time Sight::NextDeadline() const {
  return dpms_ ? next_dpms_ : Runtime::Time::max();
}

bool Sight::Unseen() const {
  // all_of holds for an empty list, so without the empty check having no windows would count as
  // unseen.
  return saver_on_ || monitor_off_ ||
         (!windows_.empty() && std::all_of(windows_.begin(), windows_.end(),
                                           [](const Shown& shown) { return shown.obscured; }));
}

}  // namespace tavik::ui::x11
