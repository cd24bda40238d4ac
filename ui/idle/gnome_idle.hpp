#pragma once

#include <chrono>
#include <memory>

#include "ui/idle/idle_source.hpp"

namespace tavik::ui::idle {

// GNOME's idle monitor, org.gnome.Mutter.IdleMonitor on the session bus: its watches count
// idleness as the desktop does, the session's inhibitors (a video playing) included. Nothing
// when there is no session bus or no monitor on it.
std::unique_ptr<IdleSource> GnomeIdle(std::chrono::milliseconds idle_time);

}  // namespace tavik::ui::idle
