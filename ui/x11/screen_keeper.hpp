#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <optional>
#include <vector>

#include "ui/runtime.hpp"
#include "ui/x11/monitors.hpp"
#include "ui/x11/screen_colours.hpp"
#include "ui/x11/x11_host.hpp"
#include "ui/x11/x_handles.hpp"

namespace tavik::ui::x11 {

// The full-screen saver's duties beyond drawing: an override-redirect window over the default
// screen, navy where none of its monitors shows, with a window of its own for each monitor's
// saver, followed as monitors come, go and change; a navy one over each other screen; the
// grabs, the focus, the empty cursor, and
// undoing what other clients do to the windows, at most a few times a second so as never to
// fight one at the cost of a core. It gives up (posix::GaveUp) on a window destroyed by another
// client, or both grabs held by one for 5 s.
class ScreenKeeper final : public X11Host {
 public:
  // Creates the windows, not yet shown. The display stays the caller's.
  explicit ScreenKeeper(Display* display);
  ~ScreenKeeper() override;
  ScreenKeeper(const ScreenKeeper&) = delete;
  ScreenKeeper& operator=(const ScreenKeeper&) = delete;

  // The windows the savers draw in, one a monitor of the default screen.
  std::vector<View> Views() override;

  void Map() override;
  bool Shown() const override { return shown_; }
  // Handles an event about the windows, the screens, the focus or the grabs.
  Notice Handle(const XEvent& event) override;
  void CheckErrors() override;
  // Another client destroyed a window: the saver cannot go on.
  bool Gone() const override { return destroyed_; }
  // Throws posix::GaveUp when another client destroyed a window.
  void Leave() const override;

  // Throws posix::GaveUp, as Leave does, and when another client has held the grabs too long.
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
  void OnFocusOut(const XFocusChangeEvent& event);
  void BecameShown();
  void TryGrabs(Runtime::Time now);
  void TakeFocus();
  void CheckGrabsHeld(Runtime::Time now);
  void Repair(Runtime::Time now);
  void PlaceScreens();
  // A window for each monitor of the default screen that has none, none for one gone; whether
  // any came or went.
  bool FollowMonitors();
  Cover* CoverOf(Window window);
  MonitorWindow* MonitorOf(Window window);
  void Disturbed(MonitorWindow& shown);
  Window Main() const;
  Cursor GrabCursor() const;

  Display* display_;
  std::vector<Cover> covers_;
  std::optional<int> randr_events_;  // where the server tells its monitors
  std::vector<MonitorWindow> monitors_;
  OwnedCursor blank_cursor_;
  bool pointer_hidden_ = false;
  Runtime::Time next_cursor_{};
  bool shown_ = false;
  bool destroyed_ = false;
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
