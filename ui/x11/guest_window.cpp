#include "ui/x11/guest_window.hpp"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "ui/clock.hpp"
#include "ui/posix/ending_signals.hpp"
#include "ui/posix/session.hpp"
#include "ui/posix/wait.hpp"
#include "ui/sprite_images.hpp"
#include "ui/x11/x_errors.hpp"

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

GuestWindow::Saver::Saver(Display* display, Window window, int width, int height,
                          ScreenColours& colours)
    : runtime(width, height, pointer),
      canvas(display, window, width, height, colours, SpriteImages()) {}

GuestWindow::GuestWindow(Display* display, Window window)
    : display_(display),
      window_(window),
      colours_(display, DefaultScreen(display), ScreenColours::Choice::kDefaultVisual) {
  XWindowAttributes attributes{};
  bool known = XGetWindowAttributes(display_, window_, &attributes) != 0;
  try {
    ThrowPendingXError();
  } catch (const std::runtime_error&) {
    known = false;  // BadWindow: the id names nothing
  }
  if (!known) throw posix::GaveUp("there is no window " + Hex(window_) + " to draw in");
  if (!PaintsLikeDefault(display_, attributes)) {
    throw posix::GaveUp("the window " + Hex(window_) +
                             " is not in a visual that tavik can draw in");
  }
  width_ = attributes.width;
  height_ = attributes.height;
  // Only what other clients may select alongside the host: the host keeps the input.
  XSelectInput(display_, window_, attributes.your_event_mask | ExposureMask | StructureNotifyMask);
  XSync(display_, False);
  ThrowPendingXError();
}

GuestWindow::~GuestWindow() {
  saver_.reset();
  XFlush(display_);
}

void GuestWindow::Start() {
  saver_.reset();
  saver_.emplace(display_, window_, width_, height_, colours_);
  saver_->runtime.Load();
  // The window is the host's and already where it is going to be: the saver shows at once.
  saver_->runtime.Shown(PointerState{}, Now());
  resized_ = false;
}

int GuestWindow::Run() {
  Start();
  for (;;) {
    if (!DispatchPending()) return 0;
    if (resized_) Start();
    const Runtime::Time timeout = saver_->runtime.Frame(saver_->canvas, Now());
    XFlush(display_);
    if (XEventsQueued(display_, QueuedAlready) > 0) continue;
    if (const int number = Wait(timeout); number != 0) return number;
  }
}

bool GuestWindow::DispatchPending() {
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    if (event.xany.window != window_) continue;
    switch (event.type) {
      case DestroyNotify:
        // What was sent after the window went fails with errors that no longer matter.
        return false;
      case ConfigureNotify:
        if (event.xconfigure.width != width_ || event.xconfigure.height != height_) {
          width_ = event.xconfigure.width;
          height_ = event.xconfigure.height;
          resized_ = true;
        }
        break;
      case Expose:
        saver_->runtime.Exposed({event.xexpose.x, event.xexpose.y,
                                 event.xexpose.x + event.xexpose.width,
                                 event.xexpose.y + event.xexpose.height});
        break;
      default:
        break;
    }
  }
  ThrowPendingXError();
  return true;
}

int GuestWindow::Wait(Runtime::Time timeout) {
  posix::WaitFor(ConnectionNumber(display_), POLLIN, timeout);
  return posix::EndingSignal();
}

Window GuestWindowId(Display* display) {
  const char* given = std::getenv("XSCREENSAVER_WINDOW");
  if (given == nullptr || *given == '\0') return DefaultRootWindow(display);
  const std::optional<Window> id = ParseWindowId(given);
  if (!id) {
    throw posix::GaveUp(std::string("XSCREENSAVER_WINDOW is not a window id: \"") + given + "\"");
  }
  return *id;
}

}  // namespace tavik::ui::x11
