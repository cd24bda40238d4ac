#include "ui/x11/x_errors.hpp"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "ui/c_api/parked_error.hpp"
#include "ui/posix/ending_signals.hpp"

namespace tavik::ui::x11 {

namespace {

ParkedError g_error;

int OnProtocolError(Display* display, XErrorEvent* error) {
  // Taking the focus races with other clients: a window of ours that one of them unmapped a
  // moment ago cannot have it. The unmap's event follows, and the window is mapped again.
  if (error->request_code == X_SetInputFocus && error->error_code == BadMatch) return 0;
  g_error.Guard([&] {
    char what[96] = "";
    XGetErrorText(display, error->error_code, what, sizeof what);
    char text[160];
    std::snprintf(text, sizeof text, "X error: %s (request %d.%d)", what, error->request_code,
                  error->minor_code);
    throw std::runtime_error(text);
  });
  return 0;
}

// Xlib ends the program itself should this return, and may not be called again after it: the
// end cannot go back through the program, so it is the program's end for a display that went
// away, made here at once.
[[noreturn]] int OnLostConnection(Display*) {
  posix::EndAtOnce("tavik: lost the connection to the X display\n");
}

}  // namespace

void InstallXErrorHandlers() {
  XSetErrorHandler(OnProtocolError);
  XSetIOErrorHandler(OnLostConnection);
}

void ThrowPendingXError() { g_error.Rethrow(); }

bool DiscardPendingXError() { return g_error.Take() != nullptr; }

bool WindowExists(Display* display, Window window, XWindowAttributes* attributes) {
  XWindowAttributes own{};
  if (attributes == nullptr) attributes = &own;
  const bool known = XGetWindowAttributes(display, window, attributes) != 0;
  XSync(display, False);
  return !DiscardPendingXError() && known;
}

}  // namespace tavik::ui::x11
