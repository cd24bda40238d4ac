#include "ui/x11/monitors.hpp"

#include <X11/extensions/Xrandr.h>

#include <memory>
#include <string>
#include <utility>

namespace tavik::ui::x11 {

std::optional<int> MonitorEvents(Display* display) {
  int opcode = 0;
  int event_base = 0;
  int error_base = 0;
  int major = 0;
  int minor = 0;
  // Asked through the core protocol first: where the server lacks the extension, libXrandr's own
  // question leaves a record of the display that nothing frees.
  if (XQueryExtension(display, "RANDR", &opcode, &event_base, &error_base) &&
      XRRQueryVersion(display, &major, &minor) && (major > 1 || (major == 1 && minor >= 5))) {
    return event_base;
  }
  return std::nullopt;
}

std::vector<Monitor> ReportedMonitors(Display* display, Window root) {
  struct Free {
    void operator()(XRRMonitorInfo* info) const { XRRFreeMonitors(info); }
  };
  int count = 0;
  // True asks for active monitors only. A null result skips the loop and gives an empty list.
  const std::unique_ptr<XRRMonitorInfo, Free> info(XRRGetMonitors(display, root, True, &count));
  std::vector<Monitor> monitors;
  for (int i = 0; info != nullptr && i < count; ++i) {
    const XRRMonitorInfo& m = info.get()[i];
    std::string name;
    if (char* atom = m.name != None ? XGetAtomName(display, m.name) : nullptr) {
      name = atom;
      XFree(atom);
    }
    // Sizes become exclusive edges: x 1920 with width 1280 gives right 3200.
    monitors.push_back({std::move(name), {m.x, m.y, m.x + m.width, m.y + m.height}, m.primary != 0});
  }
  return monitors;
}

}  // namespace tavik::ui::x11
