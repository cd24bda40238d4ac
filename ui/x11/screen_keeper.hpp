#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <optional>
#include <vector>

#include "ui/runtime/runtime.hpp"
#include "ui/x11/monitors.hpp"
#include "ui/x11/screen_colours.hpp"
#include "ui/x11/x11_host.hpp"
#include "ui/x11/x_handles.hpp"

namespace tavik::ui::x11 {

// The full-screen saver's duties beyond drawing: an override-redirect window over the default
// screen, navy where none of its monitors shows, with a window of its own for each monitor's
// saver, followed as monitors come, go and change; a navy one over each other screen; the
// input focus, the empty cursor, the windows' colormaps, and undoing what other clients do to
// the windows, at most a few times a second so as never to fight one at the cost of a core.
//
// It holds no grab, so that a locker, whose grabs would fail against one, can always lock: the
// keys reach it through the focus, the pointer's events because its window is on top of all
// and covers every screen. When another client takes the keyboard (the focus, or a grab) or
// the pointer (a grab), the saver gives way at once and ends as it does on input (Gone()). It
// gives up (posix::GaveUp) on a window destroyed by another client, and, not shown, on a
// keyboard or a pointer that another client's grab still holds a moment after it started.
class ScreenKeeper final : public X11Host {
 public:
  // Creates the windows, not yet shown. The display stays the caller's.
  explicit ScreenKeeper(Display* display);
  ~ScreenKeeper() override;
  ScreenKeeper(const ScreenKeeper&) = delete;
  ScreenKeeper& operator=(const ScreenKeeper&) = delete;

  // The windows the savers draw in, one a monitor of the default screen.
  std::vector<View> Views() override;

  // Maps the windows once no other client's grab holds the keyboard or the pointer.
  void Map() override;
  bool Shown() const override { return shown_; }
  // Handles an event about the windows, the screens, the focus or the grabs.
  Notice Handle(const XEvent& event) override;
  void CheckErrors() override;
  // Another client destroyed a window, or took the keyboard or the pointer: the saver ends.
  bool Gone() const override { return destroyed_ || gave_way_; }
  // Throws posix::GaveUp when another client destroyed a window.
  void Leave() const override;

  // Throws posix::GaveUp, as Leave does, and when another client's grab has held the keyboard
  // or the pointer for too long since the saver asked to show.
  void Turn(Runtime::Time now) override;
  Runtime::Time NextDeadline(Runtime::Time now) const override;

  // Once shown: where the pointer is, as the saver's first position.
  PointerState PointerNow() const override;
  // Positions of an input event, with the other screens beside the default one.
  PointerState PointerAt(Window root, int x_root, int y_root, unsigned int state) const override;
  void SetPointerVisible(bool visible) override;

  void Remove() noexcept override;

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
    bool misplaced = false;   // moved or resized by another client, or the screen resized
    bool reparented = false;  // put into another client's window
    bool colormap_lost = false;  // another colormap installed in its place
  };
  // A saver's window over one monitor, inside the default screen's window, which it follows.
  struct MonitorWindow {
    Monitor monitor;
    OwnedWindow window;
    bool disturbed = false;  // unmapped, moved or reparented by another client
  };

  Notice OnMap(const XMapEvent& event);
  void OnUnmap(const XUnmapEvent& event);
  void OnReparent(const XReparentEvent& event);
  Notice OnConfigure(const XConfigureEvent& event);
  void OnVisibility(const XVisibilityEvent& event);
  void OnFocusIn(const XFocusChangeEvent& event);
  void OnFocusOut(const XFocusChangeEvent& event);
  void OnLeave(const XCrossingEvent& event);
  void OnColormap(const XColormapEvent& event);
  // What another client's grab holds now, if anything: "the keyboard", say.
  const char* HeldElsewhere();
  void MapNow();
  void BecameShown();
  void TakeFocus();
  // Mapped again after another client unmapped it: the focus back, unless a client took it.
  void FocusAgain();
  void InstallColormaps();
  void Repair(Runtime::Time now);
  void PlaceScreens();
  // A window for each monitor of the default screen that has none, none for one gone; whether
  // any came or went.
  bool FollowMonitors();
  Cover* CoverOf(Window window);
  MonitorWindow* MonitorOf(Window window);
  void Disturbed(MonitorWindow& shown);
  Window Main() const;
  // Whether `window` is one of the keeper's: a screen's cover or a monitor's window.
  bool Ours(Window window) { return CoverOf(window) != nullptr || MonitorOf(window) != nullptr; }

  Display* display_;
  std::vector<Cover> covers_;
  std::optional<int> randr_events_;  // where the server tells its monitors
  std::vector<MonitorWindow> monitors_;
  OwnedCursor blank_cursor_;
  bool pointer_hidden_ = false;
  std::optional<int> cursor_events_;  // where the server tells that the pointer's image changed
  bool cursor_wanted_ = false;  // the image changed while hidden: the empty one is given again
  Runtime::Time next_cursor_{};
  bool shown_ = false;
  bool destroyed_ = false;
  bool gave_way_ = false;
  // Since when the windows wait to be mapped for another client's grab to end, and when the
  // saver looks again.
  std::optional<Runtime::Time> waiting_since_;
  Runtime::Time next_look_{};
  bool repair_wanted_ = false;
  Runtime::Time next_repair_{};
};

}  // namespace tavik::ui::x11
