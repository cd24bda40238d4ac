#pragma once

#include <chrono>
#include <memory>
#include <optional>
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

  // A showing ended by input, which the display saw as any input. A source that counts itself
  // in place of the display until the display tells the next input takes this one for it; the
  // display's own count (X11, Wayland) has seen it already.
  virtual void ShowingEndedByInput() noexcept {}
};

// A display's connection as the watch keeps an eye on it while it waits, as the saver does:
// what came is read, a probe goes out now and then, and a display that leaves one unanswered
// past the limit (posix::kAnswerLimit), or goes away, is given up ("... does not answer;
// giving up").
class DisplayWatch {
 public:
  using Time = std::chrono::nanoseconds;
  virtual ~DisplayWatch() = default;

  virtual int Fd() const = 0;
  // How long the caller may wait on Fd() before the next Turn.
  virtual Time Wait(Time now) const = 0;
  // After the wait, with what Fd() had (`revents`, 0 for none): reads what came and probes.
  // Throws posix::GaveUp, or ends the program where the connection cannot be closed.
  virtual void Turn(short revents, Time now) = 0;

  // Where the display counts idleness itself (the X server), that count can stand in for
  // another source while that one is away: whether a stretch has reached the idle time (once
  // for each), and how long until it could. A display without a count never reaches it.
  virtual bool CountReached(Time) { return false; }
  virtual Time CountWait(Time) const { return Time::max(); }
  // That count counts from `now` as input would (IdleSource::CountFromNow), and leaves the
  // display's own count alone.
  virtual void CountFromNow(Time) {}
};

// From an answer to the watch's next probe. The watch waits all session long, where the saver
// shows for minutes: it probes less often than the saver (posix::kProbeInterval), so that it
// wakes twice in this time rather than twice a second, and still gives up a display that went
// quiet within this and the limit.
inline constexpr DisplayWatch::Time kWatchProbeInterval = std::chrono::seconds(30);

// A source and the claim of the display it watches.
struct Watched {
  std::unique_ptr<IdleSource> source;
  bool claimed = true;  // false: another idle watch runs on that display
  std::string where;    // the display, for messages
  std::vector<std::shared_ptr<void>> keep;  // the connection and the claim, while it runs
};

// The first source that the session's display offers, on the display that the saver would run
// on, chosen and opened through the program's table as the saver's is: on Wayland the
// compositor's ext_idle_notifier_v1, else its org_kde_kwin_idle, else GNOME's idle monitor on
// the session bus; on X11 GNOME's idle monitor, else the MIT-SCREEN-SAVER extension. Throws
// posix::GaveUp naming the ways it looked for when there is none. Nothing when no display
// could be opened, once the table's walk has told why.
std::optional<Watched> WatchSession(std::chrono::milliseconds idle_time);

}  // namespace tavik::ui::idle
