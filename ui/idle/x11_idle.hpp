#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <chrono>
#include <memory>
#include <string>

#include "ui/idle/idle_source.hpp"
#include "ui/posix/answer_watch.hpp"
#include "ui/x11/x_probe.hpp"

namespace tavik::ui::idle {

// The X server's count of the time since the last input (MIT-SCREEN-SAVER), read no more
// often than idleness could be reached: at the earliest moment it could be. A client's
// XScreenSaverSuspend holds it off, as it holds off the server's own saver. Meanwhile the
// connection is watched as the saver watches it: a server that stops answering is given up.
// For a source that listens to more than the X server (GNOME's monitor, counted with the
// server while the monitor is away), step by step.
class ServerCount final : public DisplayWatch {
 public:

  // `where`: the display, as messages name it.
  ServerCount(std::shared_ptr<Display> display, std::chrono::milliseconds idle_time,
              std::string where);
  ~ServerCount() override;
  ServerCount(const ServerCount&) = delete;
  ServerCount& operator=(const ServerCount&) = delete;

  int Fd() const override { return ConnectionNumber(display_.get()); }
  Time Wait(Time now) const override { return watch_.Wait(now); }
  // A server that left a probe unanswered past the limit ends the program (posix::EndAtOnce),
  // since a connection to it cannot be closed either.
  void Turn(short revents, Time now) override;

  // Whether a stretch of idleness has reached the idle time: once for each stretch, so that a
  // showing that ended without input does not come again before the user has been active.
  // Reads the count only once it could have; false before, and where the server lacks it.
  bool CountReached(Time now) override;
  Time CountWait(Time now) const override { return counts_ ? next_read_ - now : Time::max(); }
  // The server's count is left alone, for the other clients that read it: the watch counts
  // from the later of the server's last input and `now`, and need not read it before an idle
  // time from then.
  void CountFromNow(Time now) override;

 private:
  std::chrono::milliseconds Read();

  std::shared_ptr<Display> display_;
  std::chrono::milliseconds idle_time_;
  std::string where_;
  posix::AnswerWatch watch_;
  x11::XProbe probe_;
  bool counts_;  // the server has the extension
  XScreenSaverInfo* info_;
  bool idle_ = false;  // the stretch has been shown for; input ends it
  std::chrono::milliseconds last_{0};
  Time read_at_{};
  Time next_read_{};  // none yet: at once
  Time counted_from_{};  // the latest CountFromNow; none yet: the server's count alone
};

// The X server's count as a source of its own. Nothing when the server lacks the extension.
// The source shares the connection.
std::unique_ptr<IdleSource> XServerIdle(std::shared_ptr<Display> display,
                                        std::chrono::milliseconds idle_time, std::string where);

// Whether the server offers the count.
bool HasServerCount(Display* display);

}  // namespace tavik::ui::idle
