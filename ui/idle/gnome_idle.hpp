#pragma once

#include <chrono>
#include <memory>

#include "ui/idle/idle_source.hpp"

namespace tavik::ui::idle {

// GNOME's idle monitor, org.gnome.Mutter.IdleMonitor on the session bus: its watches count
// idleness as the desktop does, the session's inhibitors (a video playing) included. Only the
// signals of the name's current owner count. Should the monitor leave the bus (a restart of the
// shell), the source waits for it to come back, counting meanwhile with the display where the
// display counts (X11). `display`: the display's connection, watched all the while. Nothing
// when there is no session bus or no monitor on it.
std::unique_ptr<IdleSource> GnomeIdle(std::chrono::milliseconds idle_time,
                                      std::unique_ptr<DisplayWatch> display);

}  // namespace tavik::ui::idle
