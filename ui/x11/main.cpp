// tavik: the saver on an X11 display. The command line is not read: every start runs the saver
// full screen in the same way.
#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "ui/runtime.hpp"
#include "ui/x11/x11_backend.hpp"
#include "ui/x11/x_errors.hpp"

namespace {

using tavik::ui::Runtime;
using tavik::ui::x11::X11Backend;

int RunSaver(Display* display, int& signal_number) {
  X11Backend backend(display);
  Runtime runtime(backend);
  try {
    signal_number = backend.Run(runtime);
#ifdef TAVIK_REPORT_TICKS
    // The measuring build: how many ticks the timer really delivered.
    std::fprintf(stderr, "tavik-stats: %lld ticks in %.3f s\n", backend.Ticks(),
                 backend.SecondsShown());
#endif
    if (signal_number != 0) runtime.RestorePointer();
    return 0;
  } catch (const std::exception& error) {
    runtime.RestorePointer();
    backend.Unload();
    std::fprintf(stderr, "tavik: run-time error: %s\n", error.what());
    return 1;
  }
}

}  // namespace

int main() {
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
    status = RunSaver(display, signal_number);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tavik: run-time error: %s\n", error.what());
  }
  XCloseDisplay(display);
  if (signal_number != 0) {
    // Ended by a signal: say so to whoever started us, the usual way.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
  }
  return status;
}
