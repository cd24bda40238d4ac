#pragma once

#include <string>

#include "ui/posix/session.hpp"

namespace tavik::ui::wayland {

// The saver on the Wayland compositor that WAYLAND_DISPLAY or WAYLAND_SOCKET names, one per
// compositor: the claim is a lock in XDG_RUNTIME_DIR named after the compositor's socket.
extern const posix::Backend kBackend;

// What tells the compositor at the other end of connection `fd` from another, for the names of
// claims: the path of its socket, or for a socket handed over, its process.
std::string CompositorName(int fd);

}  // namespace tavik::ui::wayland
