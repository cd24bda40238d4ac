#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <optional>

#include "ui/counting_pointer.hpp"
#include "ui/runtime.hpp"
#include "ui/tick_schedule.hpp"
#include "ui/x11/pixmap_canvas.hpp"

namespace tavik::ui::x11 {

// The saver's window on an X screen, shown the way X screen savers are: an override-redirect
// window the size of the screen, above everything, with the keyboard and the pointer grabbed.
// Run turns X events, Timer1's ticks and the pointer counter into calls of the runtime, on this
// one thread, until the window is unloaded or a signal asks the program to end.
class X11Backend final : public Backend {
 public:
  // Creates the window, not yet shown. The display stays the caller's.
  explicit X11Backend(Display* display);
  ~X11Backend() override;
  X11Backend(const X11Backend&) = delete;
  X11Backend& operator=(const X11Backend&) = delete;

  int ScreenWidthPixels() override { return width_; }
  int ScreenHeightPixels() override { return height_; }
  PointerCounter& Pointer() override { return pointer_; }
  void Unload() override;

  // Starts the runtime, shows the window and delivers events and ticks. Returns 0 once the
  // window is unloaded, or the number of the signal that arrived first (see below).
  int Run(Runtime& runtime);

  // Ticks delivered so far, and the seconds since the window was shown.
  long long Ticks() const { return ticks_; }
  double SecondsShown() const;

  // The terminating signals end Run through this: the handler only notes the signal and wakes
  // the loop, which returns it.
  static void InstallSignalHandlers();

 private:
  using Clock = std::chrono::steady_clock;
  static TickSchedule::Time Now();

  void Dispatch(Runtime& runtime, XEvent& event);
  void Shown(Runtime& runtime);
  void TryGrabs();
  void SetPointerVisible(bool visible);
  void Wait(TickSchedule::Time timeout);

  Display* display_;
  int width_;
  int height_;
  Window window_ = 0;
  Cursor blank_cursor_ = 0;
  CountingPointer pointer_;
  std::optional<PixmapCanvas> canvas_;
  TickSchedule schedule_;
  bool shown_ = false;
  bool unloaded_ = false;
  bool keyboard_grabbed_ = false;
  bool pointer_grabbed_ = false;
  int grab_attempts_ = 0;
  TickSchedule::Time next_grab_{};
  long long ticks_ = 0;
  TickSchedule::Time shown_at_{};
};

}  // namespace tavik::ui::x11
