#include <X11/Xlib.h>
#include <wayland-client.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ui/idle/gnome_idle.hpp"
#include "ui/idle/idle_source.hpp"
#include "ui/idle/wayland_idle.hpp"
#include "ui/idle/x11_idle.hpp"
#include "ui/posix/environment.hpp"
#include "ui/posix/session.hpp"
#include "ui/posix/socket_claim.hpp"
#include "ui/wayland/wayland_session.hpp"
#include "ui/x11/saver_claim.hpp"
#include "ui/x11/x_display.hpp"

namespace tavik::ui::idle {

namespace {

using posix::Variable;

[[noreturn]] void NoneOf(const std::vector<std::string>& looked_for) {
  std::string ways;
  for (std::size_t i = 0; i < looked_for.size(); ++i) {
    ways += (i == 0 ? "" : i + 1 == looked_for.size() ? " nor " : ", ") + looked_for[i];
  }
  throw posix::GaveUp("no way to know when the session is idle: found neither " + ways);
}

const char kGnome[] = "GNOME's org.gnome.Mutter.IdleMonitor on the session bus";

// On a Wayland compositor the claim is keyed on the compositor, as the saver's own is, under
// another name.
Watched OnWayland(wl_display* connected, std::chrono::milliseconds idle_time) {
  std::shared_ptr<wl_display> display(connected, wl_display_disconnect);
  Watched watched;
  watched.where = wayland::Where();
  if (const auto key = wayland::CompositorKey(wl_display_get_fd(display.get()))) {
    auto claim = std::make_shared<posix::SocketClaim>("idle-" + *key);
    watched.claimed = claim->Get() != posix::SocketClaim::State::kTaken;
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

// One watch on an X display: the selection _TAVIK_IDLE, beside the saver's own, held with the
// connection it was taken on, which outlives it.
struct ClaimOn {
  explicit ClaimOn(std::shared_ptr<Display> on)
      : display(std::move(on)), claim(display.get(), {"_TAVIK_IDLE"}) {}
  std::shared_ptr<Display> display;
  x11::SelectionClaim claim;
};

// The display is opened as the saver opens it, checked before anything reads it.
Watched OnX11(std::chrono::milliseconds idle_time) {
  std::shared_ptr<Display> display(x11::OpenDisplay(), XCloseDisplay);
  Watched watched;
  watched.where = x11::Where();
  const auto claimed = std::make_shared<ClaimOn>(display);
  watched.claimed = claimed->claim.Held();
  watched.keep.push_back(claimed);
  if (!watched.claimed) return watched;
  // GNOME on X11 counts its inhibitors in its monitor, not in the server's count.
  watched.source = GnomeIdle(idle_time);
  if (!watched.source) watched.source = XServerIdle(display, idle_time);
  if (!watched.source) NoneOf({kGnome, "the MIT-SCREEN-SAVER extension on " + watched.where});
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
