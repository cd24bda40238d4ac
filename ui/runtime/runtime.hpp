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

// The platform-free half of the window runtime: one window of frmTavik (a monitor's, an
// output's) and its life: load, show, tick, paint, the inputs.
//
// The contract. A backend runs its savers through a SaverSet (ui/savers/saver_set.hpp), which
// makes each Runtime (at its view's size, with a pointer counter that outlives it) and makes
// every call below on it; the backend calls only the set. A backend:
//   1. Tells the set its views (Follow), one per monitor or output, each with its area and a
//      Stage, and again whenever they change. The set gives a new view, or one of a new size or
//      place, a new Runtime and calls its Load() at once; the other savers go on.
//   2. Tells the set when the savers may be seen, with where the pointer is: Show for all of
//      them (X11 once the keeper's windows are mapped, at once for a guest's window; Win32
//      before it shows its windows, so that they never show empty), or Shown for one (Wayland,
//      once its output has presented the first buffer, or earlier when the pointer enters it).
//      The set calls Shown(pointer, now) and a first Paint(canvas), and shows a saver made
//      later at once.
//   3. Gives the set the time: Frame(Now()) on each turn of a loop that then waits for events no
//      longer than Frame returns (X11, Wayland; posix::WaitFor also wakes on an ending signal),
//      or TimerFired() on the platform's timer (Win32). The set ticks every saver on its one
//      64 Hz schedule (TimerFired(canvas)) and paints in between (Paint(canvas)), on the canvas
//      of each Stage; a saver whose Stage::Ready has no canvas, or that is paused, gets on its
//      next call one tick, never the ones missed.
//   4. Tells the set the pauses: Pause(true) while nobody can see the savers (X11's sight),
//      Pause(stage, true) while nobody can see one (a Wayland output that asks for no frame).
//      Win32 pauses none.
//   5. Turns each platform event into at most one input for the view it is on (Under, Find):
//      KeyDown (presses only), ButtonDown (the wheel too, as a press of button 0), ButtonUp
//      (Form_MouseUp, then Form_Click unless that ended the saver), PointerMoved, Exposed (X11;
//      Wayland for the whole window after a pause let go of its buffers); codes from
//      input_codes.hpp, positions in the view's pixels. What is no input it leaves out: a report
//      of the place the pointer already had (Wayland), the server's move of the pointer for a
//      new layout (X11).
//   6. Asks Ended() after each call, or at the latest once a turn's events are handed on: once
//      one saver has unloaded, every saver ends (calls after it are dropped), and the backend
//      calls GiveBack() and removes its windows. It calls GiveBack() on the other endings too
//      (an error, an ending signal, a lost activation, another client's doing): each pointer
//      counter is given back once, by Runtime::RestorePointer where no FormEnd did.
//   7. Shows and hides the pointer as the counters say. On X11 and Wayland the set keeps a
//      CountingPointer per saver: X11's full screen turns the set's word (visible over every
//      saver, or not) into the empty cursor over its windows, a guest only keeps the count, and
//      Wayland asks PointerVisible as the pointer enters a surface and gives it no image there
//      while hidden. Win32 hands the set the thread's ShowCursor (win32::UserPointer), of which
//      each saver has a share that it gives back when made again.
//   8. Carries errors out. Load, Shown, TimerFired, Paint and the inputs may throw the saver's
//      errors that it does not trap (core/saver_error.hpp), and the set lets them through. A
//      backend carries one out of a C library's callback (ui/c_api/parked_error.hpp) to the
//      program, which has the session give the pointer back (Linux), or catches it in its
//      window procedure and gives the pointer back itself (Win32). GiveBack and RestorePointer
//      never throw.
// What a backend keeps for itself is its platform's: its windows or surfaces and their repairs,
// its claim on the display, the watch of the display's answers, and the endings by what the
// display or another client did (posix::GaveUp). It never installs a signal handler, never
// prints (but the measuring build's tick report, when the program asks for it) and never ends
// the program: the program (ui/program/main.cpp) decides the ending from what Run returns or
// throws. What cannot go back to the program ends it at once (posix::EndAtOnce, status 1): a
// lost X connection, as Xlib's handler of it may not return (x_errors.cpp), and the watchdog on
// a display that does not answer a call that waits for it; the grace timer after an ending
// signal, should the loop be stuck, ends it by the signal (ending_signals.hpp).
//
// The runtime calls back into a backend only through the canvas it is handed and the pointer
// counter. It keeps no schedule of its own: the set's one schedule says when Timer1 ticks.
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

  // The window is on the screen at `now`: all of it is painted, Timer1 starts (its ticks come
  // as TimerFired), and `pointer` is reported once as the first movement, so that the user's first real one ends the saver even
  // where the platform itself reports nothing.
  void Shown(const PointerState& pointer, Time now);

  // Part of the window must be painted again (an expose).
  void Exposed(const Rect& area);

  // One tick of Timer1, then the paint: the set calls it at each slot of its schedule.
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

  // For an ending that the saver did not choose (SaverSet::GiveBack): shows the pointer step by
  // step until the counter says it is visible. Never throws.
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
