// The Wayland half of tavik (ui/linux_main.cpp comes here when a compositor is reachable).
#include <wayland-client.h>

#include <cstdio>
#include <exception>
#include <memory>

#include "ui/linux_main.hpp"
#include "ui/posix/ending_signals.hpp"
#include "ui/tick_report.hpp"
#include "ui/wayland/wayland_backend.hpp"

namespace {

using tavik::ui::wayland::CompositorLost;
using tavik::ui::wayland::WaylandBackend;

#ifdef TAVIK_REPORT_TICKS
void ReportTicks(const WaylandBackend& backend) {
  for (const auto& [name, saver] : backend.Savers()) tavik::ui::ReportTicks(*saver, name.c_str());
}
#endif

// The backend stands outside the try so that the last handler can still call GiveBack on it before
// the message is printed. signal_number is written only when Run returns, so an error out of Run
// leaves it at 0.
int RunSaver(wl_display* display, int& signal_number) {
  WaylandBackend backend(display);
  try {
    signal_number = backend.Run();
#ifdef TAVIK_REPORT_TICKS
    ReportTicks(backend);
#endif
    return 0;
  } catch (const CompositorLost&) {
    // Goes past GiveBack to ProgramMain, which prints the message without the run-time error
    // prefix and keeps status 1.
    throw;
  } catch (const std::exception& error) {
    backend.GiveBack();
    std::fprintf(stderr, "tavik: run-time error: %s\n", error.what());
    return 1;
  }
}

}  // namespace

int tavik::ui::wayland::ProgramMain(wl_display* display) {
  // Outlives the backend inside RunSaver, so the backend's proxies are given back while the
  // connection still exists.
  const std::unique_ptr<wl_display, decltype(&wl_display_disconnect)> connection(
      display, wl_display_disconnect);
  int signal_number = 0;
  // Failure until RunSaver says otherwise: both handlers below leave it so.
  int status = 1;
  try {
    WaylandBackend::InstallSignalHandlers();
    status = RunSaver(display, signal_number);
  } catch (const CompositorLost& error) {
    std::fprintf(stderr, "tavik: %s\n", error.what());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tavik: run-time error: %s\n", error.what());
  }
  if (signal_number != 0) tavik::ui::posix::EndBySignal(signal_number);
  return status;
}
