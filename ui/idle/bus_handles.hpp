#pragma once

#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "ui/runtime/clock.hpp"

// What the watch's connections to the session bus share (GNOME's idle monitor followed, and
// org.freedesktop.ScreenSaver served): the owning handles of sd-bus's objects, how long sd-bus
// may wait, and the bus's own name and the match on a name's owner changing.
namespace tavik::ui::idle {

struct BusCloser {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using Bus = std::unique_ptr<sd_bus, BusCloser>;

// A match, an object's table or a call's answer awaited: given back, it is gone.
struct SlotUnref {
  void operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }
};
using Slot = std::unique_ptr<sd_bus_slot, SlotUnref>;

struct MessageUnref {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

// How long sd-bus may wait before it must be served again (a call of its own waiting for its
// answer), from its deadline on the monotonic clock.
inline std::chrono::nanoseconds BusTimeout(sd_bus* bus) {
  std::uint64_t deadline_us = 0;
  if (sd_bus_get_timeout(bus, &deadline_us) < 0 || deadline_us == UINT64_MAX) {
    return std::chrono::nanoseconds::max();
  }
  return std::chrono::microseconds(deadline_us) - Now();
}

// The bus itself, as a service on itself.
inline constexpr char kBusName[] = "org.freedesktop.DBus";
inline constexpr char kBusPath[] = "/org/freedesktop/DBus";

// The match on the bus's word that `name` has a new owner, or none: it came or left.
inline std::string OwnerChangedRule(const std::string& name) {
  return std::string("type='signal',sender='") + kBusName + "',path='" + kBusPath +
         "',interface='" + kBusName + "',member='NameOwnerChanged',arg0='" + name + "'";
}

}  // namespace tavik::ui::idle
