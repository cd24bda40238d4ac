#pragma once

#include <wayland-client.h>

#include <optional>
#include <string>

#include "ui/posix/session.hpp"

namespace tavik::ui::wayland {

// The saver on the Wayland compositor that WAYLAND_DISPLAY or WAYLAND_SOCKET names, one per
// compositor and user, however each saver reached it: the claim is keyed on the compositor's
// process.
extern const posix::Backend kBackend;

// Connects to that compositor, checked before the library is given the names: a WAYLAND_SOCKET
// that names no connection, a socket's path too long, no free descriptor. Throws
// posix::Unreachable, naming what was wrong. The caller owns the connection.
wl_display* Connect();

// What tells the compositor at the other end of connection `fd` from another, for the names of
// claims, however it was reached: its process, else the socket file it listens on; nothing when
// neither can be told.
std::optional<std::string> CompositorKey(int fd);

// The compositor that the environment names, as messages name it.
std::string Where();

}  // namespace tavik::ui::wayland
