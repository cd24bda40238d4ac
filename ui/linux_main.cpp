// tavik: the saver on Linux. It runs natively on a Wayland compositor when one is reachable, as
// every Wayland client finds it (WAYLAND_DISPLAY, or a socket handed over in WAYLAND_SOCKET),
// since an X client there reaches neither the whole screen nor the keyboard; otherwise on the X
// display that DISPLAY names. XScreenSaver's display modes (-root, XSCREENSAVER_WINDOW) are X
// guests wherever XScreenSaver runs, Xwayland included.
#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>

#include "ui/linux_main.hpp"
#include "ui/x11/guest_window.hpp"
#include "ui/x11/standard_descriptors.hpp"

namespace {

bool Named(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

}  // namespace

int main(int argc, char** argv) {
  if (!tavik::ui::x11::OpenStandardDescriptors()) return 1;
  const bool guest = tavik::ui::x11::GuestRequested(argc, argv);
  if (!guest && (Named("WAYLAND_DISPLAY") || Named("WAYLAND_SOCKET"))) {
    if (wl_display* display = wl_display_connect(nullptr)) {
      return tavik::ui::wayland::ProgramMain(display);
    }
    const char* name = std::getenv("WAYLAND_DISPLAY");
    std::fprintf(stderr, "tavik: cannot reach the Wayland display \"%s\"%s\n",
                 name != nullptr ? name : "", Named("DISPLAY") ? "; trying X11" : "");
  } else if (!guest && !Named("DISPLAY")) {
    std::fprintf(stderr, "tavik: no Wayland display to run on (WAYLAND_DISPLAY is not set)\n");
  }
  return tavik::ui::x11::ProgramMain(guest);
}
