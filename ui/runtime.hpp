#pragma once

#include <cstdint>
#include <memory>

#include "core/platform.hpp"
#include "ui/canvas.hpp"
#include "ui/compositor.hpp"
#include "ui/geometry.hpp"
#include "ui/input_codes.hpp"
#include "ui/tick_schedule.hpp"

namespace tavik::ui {

// The platform-free half of the window runtime: frmTavik's window and its life (load, show,
// tick, paint, the inputs). A backend reports its platform's events to the calls below and ends
// its loop once Unloaded() says so; after the unload every call is dropped.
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
