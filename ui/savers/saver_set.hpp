#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/paint/canvas.hpp"
#include "ui/runtime/counting_pointer.hpp"
#include "ui/paint/geometry.hpp"
#include "ui/runtime/runtime.hpp"
#include "ui/runtime/tick_schedule.hpp"

namespace tavik::ui {

// What a backend draws one of the set's savers on (its window, its surface): the backend keeps
// it, the set only paints through it.
class Stage {
 public:
  virtual ~Stage() = default;
  // The canvas to paint on now, at the view's size; none while the view can take no paint (a
  // compositor holding all of its buffers): its tick waits, one at most, until it can.
  virtual Canvas* Ready() = 0;
  // What was painted on Ready's canvas may go out (a commit).
  virtual void Painted() {}
};

// One view of a layout, as the backend tells it to the set.
struct SaverView {
  // Where the view lies on the plane of the positions the backend gives the set (X11: the root
  // window; Win32: the virtual screen; Wayland, which has no such plane: at 0,0). Its size is
  // the saver's screen.
  Rect area;
  std::string name;  // the monitor's or the output's, for measuring
  // What tells the backend's views apart besides their place (a window, an output); the same
  // key at the same area is the same view, whatever its stage.
  std::uintptr_t key = 0;
  Stage* stage = nullptr;  // the backend's, alive while the view is in the set
};

// Every saver of a program, one a monitor or output, run as one: the policy that the backends
// share, free of any platform. The set makes a view's saver (its Runtime and its share of the
// pointer counter) and makes it again when the view changes size, while the others go on; ticks
// them all on one 64 Hz schedule and says when it is next due; hands each input to the saver it
// is for; ends them all on the first ending; gives the pointer back once; and pauses the
// savers that nobody can see. The backend keeps only what is its platform's: the windows or
// surfaces (Stage), and the translation of its events into these calls and of the set's answers
// into its own calls.
//
// A backend keeps the contract of runtime.hpp through these calls, in its list's order: Follow
// gives the views (and loads each new saver); Show, or Shown for one view, shows them; Frame
// (its own loop's turns) or TimerFired (the platform's timer) gives the time; Pause the pauses;
// the input goes to the saver under it (Under, Find); Ended says when to end, GiveBack ends.
class SaverSet {
 public:
  using Time = Runtime::Time;
  // The pointer turned visible over every saver, or hidden over one.
  using VisibilityChanged = std::function<void(bool visible)>;

  // Each saver with a pointer counter of its own (X11, Wayland).
  explicit SaverSet(VisibilityChanged changed = {});
  // Every saver on one counter, the platform's (Win32's ShowCursor), which must outlive the set:
  // each saver's Form_Load takes its share of it, and a saver made again gives its share back.
  explicit SaverSet(PointerCounter& shared);
  ~SaverSet();
  SaverSet(const SaverSet&) = delete;
  SaverSet& operator=(const SaverSet&) = delete;

  // The views are now these, in this order (the first is where input on no view goes): a view
  // that was there at the same area keeps its saver, and takes its stage and name from here; a
  // new view, or one of a new size or place, gets a new saver, loaded, and once the set is shown
  // shown at once, with `pointer` (on the plane) as its first position; the savers of the views
  // gone go, with their share of the pointer. Nothing is done once the set has ended.
  void Follow(const std::vector<SaverView>& views, const PointerState& pointer, Time now);

  // Every saver may be seen now, and every one made from here on as soon as it is: each is
  // shown with `pointer` (on the plane) as its first position, and painted whole.
  void Show(const PointerState& pointer, Time now);
  // One view's saver may be seen now (Wayland: each on its own); `pointer` is in its window.
  void Shown(Stage& stage, const PointerState& pointer, Time now);

  // One turn of a backend's loop: every saver's tick if the schedule has one due (a saver
  // whose stage is not ready keeps it until it is), and the paint of what changed. Returns how
  // long the backend may wait for events before the next turn (Time::max() while no saver
  // ticks: none shown, all paused or unable to paint, or ended).
  Time Frame(Time now);
  // For a platform whose own timer delivers the ticks (Win32): one tick of every saver.
  void TimerFired();

  // Nobody can see the savers (X11's sight), or one view's (Wayland's frame callbacks): they
  // neither tick nor paint until resumed, then go on from where their bubbles were, with one
  // tick at once and the schedule after it, never the ticks missed.
  void Pause(bool paused);
  void Pause(Stage& stage, bool paused);

  // The stage of the saver under a position on the plane, or of the first view where none is;
  // `at` is made a position in its window. Null while the set has no view.
  Stage* Under(PointerState& at);
  // The stage of the view with that key, or null.
  Stage* Find(std::uintptr_t key) const;

  // Input for a view's saver, in its window's pixels; once the set has ended, dropped.
  void Exposed(Stage& stage, const Rect& area);
  void KeyDown(Stage& stage, std::int16_t key_code, std::int16_t shift);
  void ButtonDown(Stage& stage, std::int16_t button, std::int16_t shift, int x_px, int y_px);
  void ButtonUp(Stage& stage, std::int16_t button, std::int16_t shift, int x_px, int y_px);
  void PointerMoved(Stage& stage, const PointerState& pointer);

  // Whether a saver has unloaded its window: they all end, and the backend removes its windows.
  bool Ended() const;
  // The pointer given back, once, however the savers end: each counter that a saver's FormEnd
  // did not give back, or the shared one unless one did. Calls after it are dropped. Never
  // throws.
  void GiveBack() noexcept;
  // Whether the pointer shows over a view, as far as its saver's counter says; over a view that
  // has no saver yet, hidden, as the saver about to come hides it.
  bool PointerVisible(const Stage& stage) const;

  // Each view's name and saver, in the views' order, for measuring.
  std::vector<std::pair<std::string, const Runtime*>> Savers() const;
  std::size_t Size() const;

 private:
  struct Saver;
  Saver* Of(const Stage& stage) const;
  // The saver that a call for `stage` may go to: none once the set has ended.
  Runtime* Live(Stage& stage);
  void ShowSaver(Saver& saver, const PointerState& pointer, Time now);
  void Tick(Saver& saver, Canvas& canvas);
  void VisibilityMayHaveChanged();

  std::vector<std::unique_ptr<Saver>> savers_;
  PointerCounter* shared_ = nullptr;
  VisibilityChanged changed_;
  bool visible_ = true;
  TickSchedule schedule_;
  bool shown_ = false;
  bool paused_ = false;
  bool given_back_ = false;
};

}  // namespace tavik::ui
