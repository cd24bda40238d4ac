#include "ui/x11/guest_window.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ui/posix/environment.hpp"
#include "ui/posix/quoted.hpp"
#include "ui/posix/session.hpp"
#include "ui/x11/x_errors.hpp"
#include "ui/x11/x_input.hpp"

namespace tavik::ui::x11 {

namespace {

// An X resource id has 29 bits; anything larger, and 0 (None), names no window.
constexpr unsigned long kLargestId = 0x1FFFFFFFUL;

std::string Hex(Window window) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%lx", window);
  return text;
}

// The canvas makes its pixmaps and pixel values for the screen's default visual. A window of
// another visual takes them unchanged if it is of the same depth and turns the same pixel
// values into the same colours: a true-colour visual with the same channel masks, such as the
// GL-capable ones the daemon's settings use for their preview.
bool PaintsLikeDefault(Display* display, const XWindowAttributes& window) {
  const int screen = DefaultScreen(display);
  const Visual* ours = DefaultVisual(display, screen);
  const Visual* given = window.visual;
  if (window.screen != ScreenOfDisplay(display, screen) || window.depth != DefaultDepth(display, screen)) {
    return false;
  }
  if (given == ours) return true;
  return given->c_class == TrueColor && ours->c_class == TrueColor &&
         given->red_mask == ours->red_mask && given->green_mask == ours->green_mask &&
         given->blue_mask == ours->blue_mask;
}

}  // namespace

std::optional<Window> ParseWindowId(const char* text) {
  if (text == nullptr) return std::nullopt;
  std::string_view digits = text;
  unsigned long base = 10;
  if (digits.starts_with("0x") || digits.starts_with("0X")) {
    digits.remove_prefix(2);
    base = 16;
  }
  if (digits.empty()) return std::nullopt;
  unsigned long id = 0;
  for (const char c : digits) {
    unsigned long digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned long>(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned long>(c - 'a' + 10);
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned long>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    id = id * base + digit;
    if (id > kLargestId) return std::nullopt;
  }
  if (id == 0) return std::nullopt;
  return Window{id};
}

GuestWindow::GuestWindow(Display* display, Window window)
    : display_(display),
      window_(window),
      colours_(display, DefaultScreen(display), ScreenColours::Choice::kDefaultVisual) {
  XWindowAttributes attributes{};
  const posix::GaveUp missing("there is no window " + Hex(window_) + " to draw in");
  if (!WindowExists(display_, window_, &attributes)) throw missing;
  if (!PaintsLikeDefault(display_, attributes)) {
    throw posix::GaveUp("the window " + Hex(window_) + " is not in a visual that tavik can draw in");
  }
  width_ = attributes.width;
  height_ = attributes.height;
  // Only what other clients may select alongside the host: the host keeps the input.
  XSelectInput(display_, window_,
               attributes.your_event_mask | ExposureMask | StructureNotifyMask | VisibilityChangeMask);
  XSync(display_, False);
  try {
    ThrowPendingXError();
  } catch (...) {
    // Destroyed a moment after it was looked at, before its destruction could be heard of: as
    // if it had never been there.
    if (!WindowExists(display_, window_)) throw missing;
    throw;
  }
}

std::vector<View> GuestWindow::Views() {
  return {{window_, {0, 0, width_, height_}, &colours_, ""}};
}

GuestWindow::Notice GuestWindow::Handle(const XEvent& event) {
  if (event.type == DestroyNotify && event.xdestroywindow.window == window_) {
    // What was sent after the window went fails with errors that no longer matter.
    gone_ = true;
  } else if (event.type == ConfigureNotify && event.xconfigure.window == window_) {
    const XConfigureEvent& c = event.xconfigure;
    if (c.width == width_ && c.height == height_) return Notice::kNone;
    width_ = c.width;
    height_ = c.height;
    return Notice::kChanged;
  }
  return Notice::kNone;
}

void GuestWindow::CheckErrors() {
  if (gone_) return;
  try {
    ThrowPendingXError();
  } catch (...) {
    // A window destroyed before its events reached the guest: the errors of what was sent to it
    // meanwhile no longer matter, and the guest ends as on the window's destruction.
    if (WindowExists(display_, window_)) throw;
    gone_ = true;
  }
}

// A guest takes no input, and would have no screens beside its window.
PointerState GuestWindow::PointerAt(Window, int x_root, int y_root, unsigned int state) const {
  return PointerFrom(x_root, y_root, state);
}

Window GuestWindowId(Display* display) {
  const char* given = posix::Variable("XSCREENSAVER_WINDOW");
  if (given == nullptr) return DefaultRootWindow(display);
  const std::optional<Window> id = ParseWindowId(given);
  if (!id) {
    throw posix::GaveUp("XSCREENSAVER_WINDOW is not a window id: " + posix::Quoted(given));
  }
  return *id;
}

}  // namespace tavik::ui::x11
