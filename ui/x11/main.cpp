// tavik: the saver on an X11 display. Every start runs the saver full screen in the same way,
// except that started as XScreenSaver starts its display modes (-root, XSCREENSAVER_WINDOW) it
// draws as a guest in the window it is given.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "ui/linux_main.hpp"
#include "ui/x11/guest_window.hpp"
#include "ui/posix/ending_signals.hpp"
#include "ui/tick_report.hpp"
#include "ui/x11/saver_claim.hpp"
#include "ui/x11/x11_backend.hpp"
#include "ui/x11/x_errors.hpp"

namespace {

using tavik::ui::x11::X11Backend;

int RunSaver(Display* display, int& signal_number) {
  X11Backend backend(display);
  try {
    signal_number = backend.Run();
#ifdef TAVIK_REPORT_TICKS
    tavik::ui::ReportTicks(backend.Saver());
#endif
    return 0;
  } catch (const tavik::ui::x11::GaveUp& reason) {
    backend.GiveBack();
    std::fprintf(stderr, "tavik: %s\n", reason.what());
    return 1;
  } catch (const std::exception& error) {
    backend.GiveBack();
    std::fprintf(stderr, "tavik: run-time error: %s\n", error.what());
    return 1;
  }
}

}  // namespace

int tavik::ui::x11::ProgramMain(bool guest) {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') {
    std::fprintf(stderr, "tavik: no X display to run on (DISPLAY is not set)\n");
    return 1;
  }
  try {
    X11Backend::InstallSignalHandlers();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tavik: run-time error: %s\n", error.what());
    return 1;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "tavik: cannot open the X display \"%s\"\n", name);
    return 1;
  }
  tavik::ui::x11::InstallXErrorHandlers();

  int signal_number = 0;
  int status = 1;
  try {
    if (guest) {
      // A guest draws in a window the daemon owns; the daemon keeps to one saver itself, and
      // its settings' preview runs beside the full-screen one.
      status = tavik::ui::x11::RunGuest(display, signal_number);
    } else {
      // A second saver on the display would only cover the first and fight it for the grabs.
      const tavik::ui::x11::SaverClaim claim(display);
      if (claim.Held()) {
        status = RunSaver(display, signal_number);
      } else {
        std::fprintf(stderr, "tavik: a saver already runs on the X display \"%s\"\n", name);
        status = 0;
      }
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tavik: run-time error: %s\n", error.what());
  }
  XCloseDisplay(display);
  if (signal_number != 0) tavik::ui::posix::EndBySignal(signal_number);
  return status;
}
