#pragma once

#include <wayland-client.h>

#include <chrono>
#include <memory>

#include "ui/idle/idle_source.hpp"

namespace tavik::ui::idle {

// The compositor's own notice of idleness: ext_idle_notifier_v1's notification that honours
// idle inhibitors, else KDE's org_kde_kwin_idle. Nothing when it offers neither. The source
// shares the connection.
std::unique_ptr<IdleSource> WaylandIdle(std::shared_ptr<wl_display> display,
                                        std::chrono::milliseconds idle_time);

}  // namespace tavik::ui::idle
