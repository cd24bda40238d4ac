#include <X11/Xlib.h>
#include <wayland-client.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ui/idle/gnome_idle.hpp"
#include "ui/idle/idle_source.hpp"
#include "ui/idle/wayland_idle.hpp"
#include "ui/idle/x11_idle.hpp"
#include "ui/posix/file_claim.hpp"
#include "ui/posix/session.hpp"
#include "ui/wayland/wayland_session.hpp"
#include "ui/x11/x_errors.hpp"

namespace tavik::ui::idle {

namespace {

const char* Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

std::string Quoted(const char* text) { return std::string("\"") + text + "\""; }

[[noreturn]] void NoneOf(const std::vector<std::string>& looked_for) {
  std::string ways;
  for (std::size_t i = 0; i < looked_for.size(); ++i) {
    ways += (i == 0 ? "" : i + 1 == looked_for.size() ? " nor " : ", ") + looked_for[i];
  }
  throw posix::GaveUp("no way to know when the session is idle: found neither " + ways);
}

const char kGnome[] = "GNOME's org.gnome.Mutter.IdleMonitor on the session bus";

// On a Wayland compositor the claim is a lock in XDG_RUNTIME_DIR named after its socket, as
// the saver's own is, under another name.
Watched OnWayland(wl_display* connected, std::chrono::milliseconds idle_time) {
  std::shared_ptr<wl_display> display(connected, wl_display_disconnect);
  Watched watched;
  watched.where = Variable("WAYLAND_SOCKET") != nullptr
                      ? "the Wayland display of WAYLAND_SOCKET"
                      : "the Wayland display " + Quoted(Variable("WAYLAND_DISPLAY"));
  if (const char* runtime = Variable("XDG_RUNTIME_DIR")) {
    auto claim = std::make_shared<posix::FileClaim>(
        std::string(runtime) + "/tavik-idle-" +
        wayland::CompositorName(wl_display_get_fd(display.get())) + ".lock");
    watched.claimed = claim->Held();
    watched.keep.push_back(claim);
  }
  if (!watched.claimed) return watched;
  watched.source = WaylandIdle(display, idle_time);
  if (!watched.source) watched.source = GnomeIdle(idle_time);
  if (!watched.source) {
    NoneOf({"ext_idle_notifier_v1", "org_kde_kwin_idle on " + watched.where, kGnome});
  }
  watched.keep.push_back(display);
  return watched;
}

Watched OnX11(std::chrono::milliseconds idle_time) {
  const std::string where = std::string("the X display ") + Quoted(Variable("DISPLAY"));
  Display* opened = XOpenDisplay(nullptr);
  if (opened == nullptr) throw posix::GaveUp("cannot open " + where);
  x11::InstallXErrorHandlers();
  std::shared_ptr<Display> display(opened, XCloseDisplay);
  Watched watched;
  watched.where = where;
  watched.claimed = ClaimXDisplay(display.get());
  if (!watched.claimed) return watched;
  // GNOME on X11 counts its inhibitors in its monitor, not in the server's count.
  watched.source = GnomeIdle(idle_time);
  if (!watched.source) watched.source = XServerIdle(display, idle_time);
  if (!watched.source) NoneOf({kGnome, "the MIT-SCREEN-SAVER extension on " + where});
  watched.keep.push_back(display);
  return watched;
}

}  // namespace

Watched WatchSession(std::chrono::milliseconds idle_time) {
  // The display the saver itself would run on: the compositor first, then the X server.
  if (Variable("WAYLAND_DISPLAY") != nullptr || Variable("WAYLAND_SOCKET") != nullptr) {
    if (wl_display* display = wl_display_connect(nullptr)) return OnWayland(display, idle_time);
    if (Variable("DISPLAY") == nullptr) throw posix::GaveUp("cannot reach the Wayland display");
  }
  if (Variable("DISPLAY") != nullptr) return OnX11(idle_time);
  throw posix::GaveUp("no display to watch (neither WAYLAND_DISPLAY nor DISPLAY is set)");
}

}  // namespace tavik::ui::idle
