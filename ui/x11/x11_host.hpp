#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "ui/paint/geometry.hpp"
#include "ui/runtime/input_codes.hpp"
#include "ui/runtime/runtime.hpp"
#include "ui/x11/screen_colours.hpp"

namespace tavik::ui::x11 {

// One window that a saver draws in, with its own runtime at the window's size.
struct View {
  Window window = 0;
  // Where the window lies on the plane of the host's pointer positions: its saver is given
  // them less this origin, and its size is this size.
  Rect area;
  ScreenColours* colours = nullptr;  // the window takes their pixels; the host's
  std::string name;  // the monitor's, where there are several
  // The same window at the same place is the same view, whatever it is called.
  friend bool operator==(const View& a, const View& b) {
    return a.window == b.window && a.area == b.area && a.colours == b.colours;
  }
};

// What the X11 loop draws the saver in and keeps while it runs: the full screen with its duties
// (ScreenKeeper), or a window that someone else owns (GuestWindow). The loop drives the saver
// through it alone, the same way for either.
class X11Host {
 public:
  // What an event meant to the host.
  enum class Notice {
    kNone,
    kShown,    // its windows are on the screen: the savers show
    kChanged,  // its views are new, gone or of a new size: their savers start again
  };

  virtual ~X11Host() = default;

  // The windows to draw in, each its own saver.
  virtual std::vector<View> Views() = 0;

  // Shows the windows; until Shown() says so the savers wait to show.
  virtual void Map() = 0;
  virtual bool Shown() const = 0;

  // Handles an event; every event comes here first, before the loop hands it to a saver.
  virtual Notice Handle(const XEvent& event) = 0;
  // Throws the X errors that came in and matter to the saver.
  virtual void CheckErrors() = 0;
  // Its windows are gone or taken away: the loop ends.
  virtual bool Gone() const = 0;
  // Once the loop has ended: throws posix::GaveUp when another client took the windows away.
  virtual void Leave() const = 0;

  // The duties of one turn of the loop, and the earliest time at which they need it again.
  virtual void Turn(Runtime::Time now) = 0;
  virtual Runtime::Time NextDeadline(Runtime::Time now) const = 0;

  // Where the pointer is now, as the savers' first position once shown; and an input event's
  // position, on the plane of the views' areas.
  virtual PointerState PointerNow() const = 0;
  virtual PointerState PointerAt(Window root, int x_root, int y_root, unsigned int state) const = 0;
  // Whether the pointer shows over the windows.
  virtual void SetPointerVisible(bool visible) = 0;

  // The windows that are the host's gone. Never throws.
  virtual void Remove() noexcept = 0;
};

}  // namespace tavik::ui::x11
