#pragma once

#include <systemd/sd-bus.h>

#include <cstdio>

// For the stand-ins of GNOME's services on the session bus: connects, serves `vtable` at
// `path` under the interface `name`, and owns that name; says `ready` on stdout once it does.
// Null, having said why, when it cannot.
inline sd_bus* ServeName(const char* path, const char* name, const sd_bus_vtable* vtable,
                         const char* ready) {
  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0 ||
      sd_bus_add_object_vtable(bus, nullptr, path, name, vtable, nullptr) < 0 ||
      sd_bus_request_name(bus, name, 0) < 0) {
    std::fprintf(stderr, "cannot take %s on the session bus\n", name);
    return nullptr;
  }
  std::puts(ready);
  std::fflush(stdout);
  return bus;
}
