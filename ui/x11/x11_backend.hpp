#pragma once

#include <X11/Xlib.h>

#include <optional>

#include "input/counting_pointer.hpp"
#include "ui/runtime.hpp"
#include "ui/x11/pixmap_canvas.hpp"
#include "ui/x11/x_handles.hpp"

namespace tavik::ui::x11 {

// The saver's window on an X screen, shown the way X screen savers are: an override-redirect
// window the size of the screen, above everything, with the keyboard and the pointer grabbed.
// It only translates: X events become calls of the runtime, which it drives on this one thread
// until the window is unloaded or a signal asks the program to end.
class X11Backend final {
 public:
  // Creates the window, not yet shown. The display stays the caller's.
  explicit X11Backend(Display* display);
  ~X11Backend();
  X11Backend(const X11Backend&) = delete;
  X11Backend& operator=(const X11Backend&) = delete;

  // Loads the saver, shows the window and delivers events and ticks. Returns 0 once the window
  // is unloaded, or the number of the signal that arrived first (see below).
  int Run();

  // After an error the saver did not trap: the pointer shown, the window gone. Never throws.
  void GiveBack() noexcept;

  const Runtime& Saver() const { return runtime_; }

  // The terminating signals end Run through this: the handler only notes the signal and wakes
  // the loop, which returns it.
  static void InstallSignalHandlers();

 private:
  bool Ending() const;
  void DispatchPending();
  void Dispatch(const XEvent& event);
  void Shown();
  void TryGrabs();
  void SetPointerVisible(bool visible);
  void RemoveWindow();
  void Wait(Runtime::Time timeout);

  Display* display_;
  int width_;
  int height_;
  OwnedCursor blank_cursor_;
  OwnedWindow window_;
  CountingPointer pointer_;
  Runtime runtime_;
  std::optional<PixmapCanvas> canvas_;
  bool shown_ = false;
  bool keyboard_grabbed_ = false;
  bool pointer_grabbed_ = false;
  int grab_attempts_ = 0;
  Runtime::Time next_grab_{};
};

}  // namespace tavik::ui::x11
