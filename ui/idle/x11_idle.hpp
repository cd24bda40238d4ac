#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <memory>

#include "ui/idle/idle_source.hpp"

namespace tavik::ui::idle {

// The X server's count of the time since the last input (MIT-SCREEN-SAVER), read no more
// often than idleness could be reached: at the earliest moment it could be. A client's
// XScreenSaverSuspend holds it off, as it holds off the server's own saver. Nothing when the
// server lacks the extension. The source shares the connection.
std::unique_ptr<IdleSource> XServerIdle(std::shared_ptr<Display> display,
                                        std::chrono::milliseconds idle_time);

}  // namespace tavik::ui::idle
