// GNOME's session manager as the desktop sees an inhibitor of idleness through it, for the
// idle watch's tests: it owns org.gnome.SessionManager on the session bus with the property
// InhibitedActions at 8 (idle inhibited), as while a video plays. It says "inhibiting" once it
// owns the name; on SIGTERM it announces 0, the inhibitor gone, and ends.
#include <signal.h>
#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstdio>

#include "tests/idle/bus_service.hpp"

namespace {

constexpr char kPath[] = "/org/gnome/SessionManager";
constexpr char kInterface[] = "org.gnome.SessionManager";
constexpr std::uint32_t kIdle = 8;

std::uint32_t g_actions = kIdle;
volatile sig_atomic_t g_ended = 0;

int InhibitedActions(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                     sd_bus_error*) {
  return sd_bus_message_append(reply, "u", g_actions);
}

const sd_bus_vtable kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("InhibitedActions", "u", InhibitedActions, 0,
                    SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_VTABLE_END,
};

}  // namespace

int main() {
  struct sigaction action{};
  action.sa_handler = [](int) { g_ended = 1; };
  sigaction(SIGTERM, &action, nullptr);
  sd_bus* bus = ServeName(kPath, kInterface, kVtable, "inhibiting");
  if (bus == nullptr) return 1;
  while (g_ended == 0) {
    while (sd_bus_process(bus, nullptr) > 0) {
    }
    if (g_ended == 0) sd_bus_wait(bus, UINT64_MAX);
  }
  g_actions = 0;
  sd_bus_emit_properties_changed(bus, kPath, kInterface, "InhibitedActions", nullptr);
  sd_bus_flush(bus);
  sd_bus_flush_close_unref(bus);
  return 0;
}
