#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "input/counting_pointer.hpp"
#include "ui/runtime.hpp"
#include "ui/x11/window_canvas.hpp"
#include "ui/x11/screen_colours.hpp"
#include "ui/x11/x_handles.hpp"

namespace tavik::ui::x11 {

// The saver gave the screen back because it could not keep it: another client held both grabs
// too long, or destroyed the saver's window. Not an error of the saver's own.
class GaveUp : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The saver's window on an X display, shown the way X screen savers are: an override-redirect
// window the size of the screen, above everything, with the keyboard and the pointer grabbed,
// and a plain navy window over each other screen of the display. It only translates: X events
// become calls of the runtime, which it drives on this one thread until the window is unloaded
// or a signal asks the program to end. What other clients do to its windows (unmapping,
// covering, moving them, taking the focus or the grabs) it undoes, no more often than a few
// times a second, so that it never fights another client at the cost of a core.
class X11Backend final {
 public:
  // Creates the windows, not yet shown. The display stays the caller's.
  explicit X11Backend(Display* display);
  ~X11Backend();
  X11Backend(const X11Backend&) = delete;
  X11Backend& operator=(const X11Backend&) = delete;

  // Loads the saver, shows the windows and delivers events and ticks. Returns 0 once the
  // window is unloaded, or the number of the signal that arrived first (see below). Throws
  // GaveUp when it cannot keep the screen.
  int Run();

  // After an error the saver did not trap: the pointer shown, the windows gone. Never throws.
  void GiveBack() noexcept;

  const Runtime& Saver() const { return runtime_; }

  // The terminating signals end Run through this: the handler notes the signal and wakes the
  // loop, which returns it. Should the program not have ended 300 ms later (an X server that
  // stopped answering holds it in a request), the signal ends it with its default action; the
  // server drops the windows and the grabs with the connection.
  static void InstallSignalHandlers();

 private:
  // One X screen's window: index 0 is the default screen's, which the saver draws on.
  struct Cover {
    int screen = 0;
    Window root = 0;
    int width = 0;
    int height = 0;
    int x_offset = 0;  // where the screen lies in the positions given to the runtime
    std::unique_ptr<ScreenColours> colours;
    OwnedWindow window;
    bool mapped = false;
    bool obscured = false;
    bool misplaced = false;  // moved or resized by another client, or the screen resized
  };

  bool Ending() const;
  void DispatchPending();
  void Dispatch(const XEvent& event);
  void Shown();
  void TryGrabs(Runtime::Time now);
  void TakeFocus();
  void CheckGrabsHeld(Runtime::Time now);
  void Repair(Runtime::Time now);
  Runtime::Time NextDeadline(Runtime::Time now) const;
  Cover* CoverOf(Window window);
  PointerState PointerAt(Window root, int x_root, int y_root, unsigned int state) const;
  void SetPointerVisible(bool visible);
  void RemoveWindows();
  void Wait(Runtime::Time timeout);
  Window Main() const;

  Display* display_;
  std::vector<Cover> covers_;
  OwnedCursor blank_cursor_;
  CountingPointer pointer_;
  Runtime runtime_;
  std::optional<WindowCanvas> canvas_;
  bool shown_ = false;
  bool destroyed_ = false;  // by another client
  bool keyboard_grabbed_ = false;
  bool pointer_grabbed_ = false;
  int grab_attempts_ = 0;
  Runtime::Time next_grab_{};
  Runtime::Time grab_held_at_{};  // the last time either grab was held, or when shown
  bool repair_wanted_ = false;
  Runtime::Time next_repair_{};
  bool focus_wanted_ = false;
  Runtime::Time next_focus_{};
};

}  // namespace tavik::ui::x11
