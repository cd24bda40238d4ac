#pragma once

#include "ui/posix/session.hpp"

namespace tavik::ui::wayland {

// The saver on the Wayland compositor that WAYLAND_DISPLAY or WAYLAND_SOCKET names, one per
// compositor: the claim is a lock in XDG_RUNTIME_DIR named after the compositor's socket.
extern const posix::Backend kBackend;

}  // namespace tavik::ui::wayland
