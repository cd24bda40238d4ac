#pragma once

#include <wayland-client.h>

#include <chrono>
#include <memory>
#include <string>

#include "ui/idle/idle_source.hpp"

namespace tavik::ui::idle {

// The compositor's connection, watched as the saver watches it: a round trip now and then, and
// a compositor that leaves one unanswered past the limit is given up. `where`: the display, as
// messages name it.
std::unique_ptr<DisplayWatch> CompositorWatch(std::shared_ptr<wl_display> display,
                                              std::string where);

// The compositor's own notice of idleness: ext_idle_notifier_v1's notification that honours
// idle inhibitors, else KDE's org_kde_kwin_idle. Nothing when it offers neither. The source
// shares the connection.
std::unique_ptr<IdleSource> WaylandIdle(std::shared_ptr<wl_display> display,
                                        std::chrono::milliseconds idle_time, std::string where);

}  // namespace tavik::ui::idle
