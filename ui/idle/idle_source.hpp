#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

// Where the idle watch learns that the user has been idle: the display's own count of
// idleness, so that whatever holds it off there (an idle inhibitor, a player that keeps the
// screen on) holds off the saver too.
namespace tavik::ui::idle {

class IdleSource {
 public:
  virtual ~IdleSource() = default;

  // Waits until the user has been idle for the time the source was made with: once for each
  // stretch of idleness, however long it lasts, so that a showing that ended without input
  // does not come again before the user has been active. False when an ending signal came
  // first. Throws posix::GaveUp when the display went away.
  virtual bool WaitForIdle() = 0;

  // Counts the user's idleness from now, as input would: a program that held the saver off
  // has let go, or said that the user is active. Called from within a wait (WaitForIdle's or a
  // showing's), it only changes what the next wait waits for.
  virtual void CountFromNow() noexcept = 0;
};

// A source and the claim of the display it watches.
struct Watched {
  std::unique_ptr<IdleSource> source;
  bool claimed = true;  // false: another idle watch runs on that display
  std::string where;    // the display, for messages
  std::vector<std::shared_ptr<void>> keep;  // the connection and the claim, while it runs
};

// The first source that the session's display offers: on Wayland the compositor's
// ext_idle_notifier_v1, else its org_kde_kwin_idle, else GNOME's idle monitor on the session
// bus; on X11 GNOME's idle monitor, else the MIT-SCREEN-SAVER extension. Throws posix::GaveUp
// naming the ways it looked for when there is none, or no display.
Watched WatchSession(std::chrono::milliseconds idle_time);

}  // namespace tavik::ui::idle
