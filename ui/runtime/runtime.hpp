#pragma once

#include <cstdint>
#include <memory>

#include "core/platform.hpp"
#include "ui/paint/canvas.hpp"
#include "ui/paint/compositor.hpp"
#include "ui/runtime/counting_pointer.hpp"
#include "ui/paint/geometry.hpp"
#include "ui/runtime/input_codes.hpp"
#include "ui/runtime/tick_schedule.hpp"

namespace tavik::ui {

// The pointer display counter that a backend hands the runtime: the platform's own, or a
// CountingPointer. A backend takes it, and everything else of core/ and input/, from here.
using tavik::PointerCounter;

// The platform-free half of the window runtime: frmTavik's window and its life (load, show,
// tick, paint, the inputs), and the contract that every backend keeps with it.
//
// There is one Runtime per window (per monitor, per output) with the window's size in pixels and
// a pointer counter that outlives it, and a new one whenever the size changes: the saver takes
// its screen's metrics once, at the load, and starts again from its designed layout. The
// backends leave making them, and the calls below, to a SaverSet (saver_set.hpp), which keeps a
// counter for each runtime or its share of the platform's one. With each Runtime, in this order:
//   1. Load(), at once.
//   2. Shown(pointer, Now()), once, when the saver may be seen, with where the pointer is (what
//      the platform knows of it; none for a window that takes no input). Win32 calls it, and a
//      first Paint(canvas), before it shows its window, so that the window never shows empty;
//      X11 once the keeper's window is mapped, or at once for a guest's window and for a saver
//      started again at a new size; Wayland once the compositor has presented the first buffer
//      (the ground colour), or earlier when the pointer enters the surface.
//   3. Until Unloaded(): for each platform event, at most one of KeyDown (presses only),
//      ButtonDown (the wheel too, as a press of the button with no number), ButtonUp,
//      PointerMoved (Wayland leaves out a report of the place the pointer already had) and
//      Exposed (X11; Wayland only for the whole window, once a pause let go of its buffers:
//      its compositor keeps the picture, as Win32's memory bitmap does);
//      codes from input_codes.hpp, positions in window pixels. The ticks come as
//      TimerFired(canvas), and Paint(canvas) between them: on every runtime of a set at once,
//      at the slots of the set's one schedule (SaverSet::Frame on each turn of a loop that waits
//      for events no longer than it returns: X11 and Wayland, with posix::WaitFor, which also
//      wakes on an ending signal), or on the platform's own timer (SaverSet::TimerFired: Win32).
//      The set skips a runtime while its stage takes no paint (Wayland's compositor holding
//      every buffer) and while it is paused (nobody can see it): the next call delivers one
//      tick, never the ones missed meanwhile. Frame(canvas, Now()) does the same for a single
//      window on a schedule of its own.
//   4. Unloaded(), after each call or at the latest once a turn's events are handed on (calls
//      after the unload are dropped): once it says so, the backend removes the window and ends
//      its loop.
// RestorePointer() is for endings the saver did not choose: an error it did not trap, an ending
// signal, another saver's ending or a lost activation (SaverSet::GiveBack, once). The runtime
// calls back into a backend only through the canvas it is handed and the pointer counter.
//
// What each call may do: every handler call may unload the window and move the pointer counter
// (ButtonUp runs two handlers, Form_MouseUp and then, unless that ended the saver, Form_Click);
// Frame, TimerFired and Paint draw on the canvas; Load, Shown, Paint and the calls of step 3
// may throw the saver's errors that it does not trap, which a backend carries out of a C library's callback
// (parked_error.hpp) and lets reach the program (Linux) or its window procedure (Win32).
//
// The pointer counter: Win32 hands its set the real ShowCursor (win32::UserPointer), of which
// each runtime gets a share. On X11 and Wayland the set keeps a CountingPointer per runtime: X11's
// full screen turns the set's word that the pointer shows over every saver, or not, into the
// empty cursor over its windows, a guest only keeps the count (its host owns the pointer), and
// Wayland asks the set whether the pointer shows over a surface when it enters it, and gives it
// no image there while it is hidden.
//
// What a backend never does: install a signal handler, print (but the measuring build's tick
// report, when the program asks for it), or end the program; the program
// (ui/program/main.cpp) decides every ending, from what Run returns or throws. The one exception
// is a lost X connection: Xlib's handler of it may not return, so it ends the program at once
// through posix::EndAtOnce, with the message and the status the program gives a display that went
// away (x_errors.cpp).
class Runtime {
 public:
  using Time = TickSchedule::Time;  // on any monotonic clock

  // Creates the window of the given size in pixels, with the sprites Picture1(19) down to
  // Picture1(0) at their designed places. `pointer` must outlive the runtime.
  Runtime(int width_px, int height_px, PointerCounter& pointer);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Runs Form_Load, once. Errors the saver does not trap propagate as exceptions, here and from
  // every call below.
  void Load();

  // The window is on the screen at `now`: all of it is painted, Timer1 starts, and `pointer` is
  // reported once as the first movement, so that the user's first real one ends the saver even
  // where the platform itself reports nothing.
  void Shown(const PointerState& pointer, Time now);

  // Part of the window must be painted again (an expose).
  void Exposed(const Rect& area);

  // One turn of a backend's loop: runs Timer1_Timer if its tick is due at `now` (never queueing:
  // after a stall exactly one tick follows), then paints what changed onto `canvas`. Returns how
  // long the backend may wait for events before the next turn.
  Time Frame(Canvas& canvas, Time now);

  // For a platform whose own window timer delivers Timer1: one tick, then the paint.
  void TimerFired(Canvas& canvas);

  // Paints what changed since the last paint, once the window has been shown.
  void Paint(Canvas& canvas);

  // The five inputs. Positions are window pixels; the runtime turns them into twips.
  void KeyDown(std::int16_t key_code, std::int16_t shift);
  void ButtonDown(std::int16_t button, std::int16_t shift, int x_px, int y_px);
  // A release runs Form_MouseUp and then, unless that ended the saver, Form_Click.
  void ButtonUp(std::int16_t button, std::int16_t shift, int x_px, int y_px);
  void PointerMoved(const PointerState& pointer);

  // Whether FormEnd has unloaded the window: the backend removes its window and ends its loop.
  bool Unloaded() const;

  // After an error that the saver did not trap, or a signal: shows the pointer step by step
  // until the counter says it is visible. Never throws.
  void RestorePointer() noexcept;

  // What the window shows, for tests and the benchmark to look at.
  const Compositor& Scene() const;
  // Ticks delivered so far, and when the window was shown, for measuring.
  long long Ticks() const;
  Time ShownAt() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tavik::ui
