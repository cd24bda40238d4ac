#pragma once

#include "ui/posix/session.hpp"

namespace tavik::ui::wayland {

// The saver on the Wayland compositor that WAYLAND_DISPLAY or WAYLAND_SOCKET names, one per
// compositor and user, however each saver reached it: the claim is keyed on the compositor's
// process.
extern const posix::Backend kBackend;

}  // namespace tavik::ui::wayland
