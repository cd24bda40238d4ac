// The Wayland half of tavik (ui/linux_main.cpp comes here when a compositor is reachable).
#include <wayland-client.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>

#include "ui/linux_main.hpp"
#include "ui/wayland/wayland_backend.hpp"

namespace {

using tavik::ui::wayland::CompositorLost;
using tavik::ui::wayland::WaylandBackend;

#ifdef TAVIK_REPORT_TICKS
// The measuring build: how many ticks each output's timer delivered since its saver showed.
void ReportTicks(const WaylandBackend& backend) {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  for (const auto& [name, saver] : backend.Savers()) {
    const bool shown = saver->ShownAt() != tavik::ui::Runtime::Time{};
    const double seconds = std::chrono::duration<double>(now - saver->ShownAt()).count();
    std::fprintf(stderr, "tavik-stats: %lld ticks in %.3f s on %s\n", saver->Ticks(),
                 shown ? seconds : 0.0, name.c_str());
  }
}
#endif

int RunSaver(wl_display* display, int& signal_number) {
  WaylandBackend backend(display);
  try {
    signal_number = backend.Run();
#ifdef TAVIK_REPORT_TICKS
    ReportTicks(backend);
#endif
    return 0;
  } catch (const CompositorLost&) {
    throw;
  } catch (const std::exception& error) {
    backend.GiveBack();
    std::fprintf(stderr, "tavik: run-time error: %s\n", error.what());
    return 1;
  }
}

}  // namespace

int tavik::ui::wayland::ProgramMain(wl_display* display) {
  const std::unique_ptr<wl_display, decltype(&wl_display_disconnect)> connection(
      display, wl_display_disconnect);
  int signal_number = 0;
  int status = 1;
  try {
    WaylandBackend::InstallSignalHandlers();
    status = RunSaver(display, signal_number);
  } catch (const CompositorLost& error) {
    std::fprintf(stderr, "tavik: %s\n", error.what());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tavik: run-time error: %s\n", error.what());
  }
  if (signal_number != 0) {
    // Ended by a signal: say so to whoever started us, the usual way.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
  }
  return status;
}
