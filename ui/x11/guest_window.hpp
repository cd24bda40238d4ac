#pragma once

#include <X11/Xlib.h>

#include <optional>

#include "input/counting_pointer.hpp"
#include "ui/runtime.hpp"
#include "ui/x11/window_canvas.hpp"
#include "ui/x11/screen_colours.hpp"

namespace tavik::ui::x11 {

// XScreenSaver starts each of its display modes with -root and names the window to draw in
// through XSCREENSAVER_WINDOW. Either of the two asks tavik to be such a guest; any other start
// runs the full-screen saver, which reads no argument.
bool GuestRequested(int argc, char** argv);

// The window id of XSCREENSAVER_WINDOW: decimal or 0x hexadecimal, nothing else, and within
// the 29 bits an X resource id has. No value for anything else.
std::optional<Window> ParseWindowId(const char* text);

// The saver as a guest in a window that belongs to someone else. The host owns the window, the
// grabs, the pointer and the input, and puts its own dialogs above the window: the guest only
// draws, at the window's size, so it selects no input, defines no cursor and never raises or
// maps anything. It follows the window's size, and ends when the window is destroyed or a
// terminating signal comes.
class GuestWindow final {
 public:
  // Throws std::runtime_error if the window does not exist, or if its visual does not take the
  // pixels the canvas makes for the screen's default one.
  GuestWindow(Display* display, Window window);
  ~GuestWindow();
  GuestWindow(const GuestWindow&) = delete;
  GuestWindow& operator=(const GuestWindow&) = delete;

  // Draws until the window is destroyed (returns 0) or SIGTERM, SIGINT or SIGHUP arrives
  // (returns its number). Errors the saver does not trap propagate as exceptions.
  int Run();

 private:
  // Everything that depends on the window's size. A new size makes a new one: the saver's
  // screen metrics are taken once, at load, and then it starts again from its designed layout.
  struct Saver {
    Saver(Display* display, Window window, int width, int height, ScreenColours& colours);
    CountingPointer pointer;  // the host owns the real pointer; the count is only kept
    Runtime runtime;
    WindowCanvas canvas;
  };

  void Start();
  // Handles what is queued; false once the window is gone.
  bool DispatchPending();
  int Wait(Runtime::Time timeout);

  Display* display_;
  Window window_;  // the host's: never destroyed, mapped or changed here
  int width_ = 0;
  int height_ = 0;
  bool resized_ = false;
  // The window takes the default visual's pixels (checked when it is given).
  ScreenColours colours_;
  std::optional<Saver> saver_;
};

// Runs tavik as a guest in the window of XSCREENSAVER_WINDOW, or in the root window when it is
// not set. Reports its own errors on stderr. Returns the exit status; sets `signal_number` when
// a signal ended it.
int RunGuest(Display* display, int& signal_number);

}  // namespace tavik::ui::x11
