#include <X11/Xlib.h>
#include <wayland-client.h>

#include <optional>
#include <string>
#include <vector>

#include "ui/idle/gnome_idle.hpp"
#include "ui/idle/idle_source.hpp"
#include "ui/idle/wayland_idle.hpp"
#include "ui/idle/x11_idle.hpp"
#include "ui/posix/descriptors.hpp"
#include "ui/posix/ending_signals.hpp"
#include "ui/posix/session.hpp"
#include "ui/posix/socket_claim.hpp"
#include "ui/program/backends.hpp"
#include "ui/wayland/wayland_session.hpp"
#include "ui/x11/saver_claim.hpp"
#include "ui/x11/x_display.hpp"
#include "ui/x11/x11_session.hpp"

namespace tavik::ui::idle {

namespace {

[[noreturn]] void NoneOf(const std::vector<std::string>& looked_for) {
  std::string ways;
  for (std::size_t i = 0; i < looked_for.size(); ++i) {
    ways += (i == 0 ? "" : i + 1 == looked_for.size() ? " nor " : ", ") + looked_for[i];
  }
  throw posix::GaveUp("no way to know when the session is idle: found neither " + ways);
}

const char kGnome[] = "GNOME's org.gnome.Mutter.IdleMonitor on the session bus";

// On a Wayland compositor the claim is keyed on the compositor, as the saver's own is, under
// another name. The connection is the saver's own checked one.
Watched OnWayland(std::chrono::milliseconds idle_time) {
  Watched watched;
  watched.where = wayland::Where();  // before the library takes WAYLAND_SOCKET
  std::shared_ptr<wl_display> display(wayland::Connect(), wl_display_disconnect);
  if (const auto key = wayland::CompositorKey(wl_display_get_fd(display.get()))) {
    auto claim = std::make_shared<posix::SocketClaim>("idle-" + *key);
    watched.claimed = claim->Get() != posix::SocketClaim::State::kTaken;
    watched.keep.push_back(claim);
  }
  if (!watched.claimed) return watched;
  // Beside its display the watch needs the session bus, its program and each showing.
  posix::ExpectFreeDescriptor("cannot watch " + watched.where);
  watched.source = WaylandIdle(display, idle_time, watched.where);
  // The compositor has answered; what follows waits on the session bus, under limits of its own.
  posix::DisarmWatchdog();
  if (!watched.source) {
    watched.source = GnomeIdle(idle_time, CompositorWatch(display, watched.where));
  }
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
  // The server has answered; what follows waits on the session bus, under limits of its own.
  posix::DisarmWatchdog();
  // Beside its display the watch needs the session bus, its program and each showing.
  posix::ExpectFreeDescriptor("cannot watch " + watched.where);
  // GNOME on X11 counts its inhibitors in its monitor, not in the server's count, which stands
  // in only while the monitor is away.
  watched.source =
      GnomeIdle(idle_time, std::make_unique<ServerCount>(display, idle_time, watched.where));
  if (!watched.source) watched.source = XServerIdle(display, idle_time, watched.where);
  if (!watched.source) NoneOf({kGnome, "the MIT-SCREEN-SAVER extension on " + watched.where});
  watched.keep.push_back(display);
  return watched;
}

}  // namespace

std::optional<Watched> WatchSession(std::chrono::milliseconds idle_time) {
  // The display the saver itself would run on, chosen and opened as it does: the compositor
  // first, then the X server.
  Watched watched;
  // The table's rows are copies of the backends' own: a row is told by what it opens with. The
  // walk asks for no guest, so the X11 row it opens is the full screen's.
  const auto open = [&](const posix::Backend& backend) {
    watched = backend.open == wayland::kBackend.open ? OnWayland(idle_time) : OnX11(idle_time);
  };
  if (program::OpenFirst(posix::Request{}, open) == nullptr) return std::nullopt;
  return watched;
}

}  // namespace tavik::ui::idle
