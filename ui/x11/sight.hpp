#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <vector>

#include "ui/runtime/runtime.hpp"

namespace tavik::ui::x11 {

// Whether the server's own screen saver is on now, on the screen of that root.
bool ServerSaverOn(Display* display, Window root);

// Whether anybody can see the savers' windows, so that the loop ticks and paints only while
// someone may: not while the server's own screen saver is on (the MIT-SCREEN-SAVER extension
// tells it as it happens), nor while the monitor is powered off (DPMS, which sends no events
// here: its state is read twice a minute, and only where the server has it), nor while every
// one of the windows is fully obscured (their VisibilityNotify, which the host asks for).
class Sight {
 public:
  // The screen is the savers' (its root); the display stays the caller's.
  Sight(Display* display, Window root);
  ~Sight();
  Sight(const Sight&) = delete;
  Sight& operator=(const Sight&) = delete;

  // The windows whose visibility counts: those of the savers now. A new one counts as seen
  // until the server says otherwise.
  void Follow(const std::vector<Window>& windows);
  // Notes what an event says of the screen saver or of a window's visibility.
  void Handle(const XEvent& event);
  // Reads the monitor's power state when it is due; when it is due next.
  void Turn(Runtime::Time now);
  Runtime::Time NextDeadline() const;

  bool Unseen() const;

 private:
  struct Shown {
    Window window;
    bool obscured;
  };

  Display* display_;
  Window root_;
  std::optional<int> saver_events_;  // where the server tells its screen saver's state
  bool saver_on_ = false;
  bool dpms_ = false;  // the server can power the monitor down
  bool monitor_off_ = false;
  Runtime::Time next_dpms_{};
  std::vector<Shown> windows_;
};

}  // namespace tavik::ui::x11
