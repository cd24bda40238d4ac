#pragma once

#include <X11/Xlib.h>

#include <optional>

#include "ui/x11/screen_colours.hpp"
#include "ui/x11/x11_host.hpp"

namespace tavik::ui::x11 {

// The window id of XSCREENSAVER_WINDOW: decimal or 0x hexadecimal, nothing else, and within
// the 29 bits an X resource id has. No value for anything else.
std::optional<Window> ParseWindowId(const char* text);

// The window of XSCREENSAVER_WINDOW, or the root window when it is not set. Throws posix::GaveUp
// when it names no window.
Window GuestWindowId(Display* display);

// A window that belongs to someone else, for the saver as a guest. The host owns the window, the
// grabs, the pointer and the input, and puts its own dialogs above the window: the guest only
// draws, at the window's size, so it selects no input, defines no cursor and never raises or
// maps anything; it ends when the window is destroyed. Its size is the window's, followed.
class GuestWindow final : public X11Host {
 public:
  // Throws posix::GaveUp if the window does not exist (or goes while it is looked at), or if
  // its visual does not take the pixels the canvas makes for the screen's default one.
  GuestWindow(Display* display, Window window);
  GuestWindow(const GuestWindow&) = delete;
  GuestWindow& operator=(const GuestWindow&) = delete;

  std::vector<View> Views() override;
  // The window is the host's and already where it is going to be.
  void Map() override {}
  bool Shown() const override { return true; }
  Notice Handle(const XEvent& event) override;
  void CheckErrors() override;
  bool Gone() const override { return gone_; }
  // A window destroyed is the host's way of ending its guest.
  void Leave() const override {}
  // No duties, no input, no pointer of its own: the host has them.
  void Turn(Runtime::Time) override {}
  Runtime::Time NextDeadline(Runtime::Time) const override { return Runtime::Time::max(); }
  PointerState PointerNow() const override { return {}; }
  PointerState PointerAt(Window root, int x_root, int y_root, unsigned int state) const override;
  void SetPointerVisible(bool) override {}
  void Remove() noexcept override {}

 private:
  Display* display_;
  Window window_;  // the host's: never destroyed, mapped or changed here
  int width_ = 0;
  int height_ = 0;
  ScreenColours colours_;  // the default visual's, which the window takes (checked)
  bool gone_ = false;      // the window was destroyed
};

}  // namespace tavik::ui::x11
