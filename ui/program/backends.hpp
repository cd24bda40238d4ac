#pragma once

#include <functional>

#include "ui/posix/session.hpp"

// The program's table of backends, and its one walk of it, for the saver and its idle watch
// alike: the display each chooses and how each opens it are the same, and so is every name and
// setting that either refuses. No backend includes this.
namespace tavik::ui::program {

// Walks the table for `request`: each backend that can run is opened with `open`, under the
// watchdog on its display's first answer ("tavik: WHERE does not answer; giving up"), which
// the caller disarms once it has what it waited for. A display that cannot be reached
// (posix::Unreachable) is told, with the backend tried next, and the next is tried. Returns the
// backend that opened; nothing, once why each could not run is told, when none did. What else
// `open` throws goes through.
const posix::Backend* OpenFirst(const posix::Request& request,
                                const std::function<void(const posix::Backend&)>& open);

}  // namespace tavik::ui::program
