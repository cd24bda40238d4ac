// tavik: the saver on Linux. It runs natively on a Wayland compositor when one is reachable, as
// every Wayland client finds it (WAYLAND_DISPLAY, or a socket handed over in WAYLAND_SOCKET),
// since an X client there reaches neither the whole screen nor the keyboard; otherwise on the X
// display that DISPLAY names. XScreenSaver's display modes (-root, XSCREENSAVER_WINDOW) are X
// guests wherever XScreenSaver runs, Xwayland included.
#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "ui/linux_main.hpp"
#include "ui/x11/guest_window.hpp"
#include "ui/x11/standard_descriptors.hpp"

namespace {

constexpr char kUsage[] =
    "Usage: tavik [--help | --version | -root]\n"
    "A full-screen bubble screen saver: any key, click or movement of the pointer ends it.\n"
    "\n"
    "  --help          print this help and exit\n"
    "  --version       print the version and exit\n"
    "  -root, --root   draw in the window named by XSCREENSAVER_WINDOW, or on the root\n"
    "                  window, as XScreenSaver runs its display modes\n"
    "\n"
    "tavik covers every output of the Wayland compositor that WAYLAND_DISPLAY or\n"
    "WAYLAND_SOCKET names, otherwise every screen of the X display that DISPLAY names.\n"
    "Any other argument is ignored.\n";

// --help and --version are answered before anything else, without a display; the first of them
// wins. Returns whether one was there.
bool Answered(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return true;
    }
    if (arg == "--version") {
      std::puts("tavik " TAVIK_VERSION);
      return true;
    }
  }
  return false;
}

bool Named(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

}  // namespace

int main(int argc, char** argv) {
  if (!tavik::ui::x11::OpenStandardDescriptors()) return 1;
  if (Answered(argc, argv)) return std::fflush(stdout) == 0 ? 0 : 1;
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
