// GNOME's idle monitor as the idle watch sees it, for the watch's tests: it owns
// org.gnome.Mutter.IdleMonitor on the session bus, with AddIdleWatch answered after the delay
// given (in milliseconds, or "never"), as a busy shell answers. It says "ready" once it owns the
// name and "watch N" as it answers a watch; SIGUSR1 fires every watch (WatchFired, from the
// name's owner), SIGTERM ends it. It sees no input: AddUserActiveWatch is answered at once
// ("active watch N"), and its watches fire, once each as the shell's do, only on SIGUSR2, as
// late as the test wants the shell to tell the input.
// Usage: idle_monitor DELAY_MS|never
#include <signal.h>
#include <systemd/sd-bus.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/idle/bus_service.hpp"

namespace {

constexpr char kName[] = "org.gnome.Mutter.IdleMonitor";
constexpr char kPath[] = "/org/gnome/Mutter/IdleMonitor/Core";

volatile sig_atomic_t g_ended = 0;
volatile sig_atomic_t g_fire = 0;
volatile sig_atomic_t g_active = 0;
long g_delay_ms = -1;  // never
std::uint32_t g_next = 1;
std::vector<std::uint32_t> g_watches;
std::vector<std::uint32_t> g_active_watches;

struct Pending {
  sd_bus_message* call;
  std::uint64_t due_us;
};
std::vector<Pending> g_pending;

std::uint64_t NowUs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000 +
         static_cast<std::uint64_t>(now.tv_nsec) / 1000;
}

int AddIdleWatch(sd_bus_message* call, void*, sd_bus_error*) {
  if (g_delay_ms < 0) return 1;  // taken, never answered
  const std::uint64_t due = NowUs() + static_cast<std::uint64_t>(g_delay_ms) * 1000;
  g_pending.push_back({sd_bus_message_ref(call), due});
  return 1;
}

int AddUserActiveWatch(sd_bus_message* call, void*, sd_bus_error*) {
  const std::uint32_t id = g_next++;
  g_active_watches.push_back(id);
  std::printf("active watch %u\n", id);
  std::fflush(stdout);
  return sd_bus_reply_method_return(call, "u", id);
}

int RemoveWatch(sd_bus_message* call, void*, sd_bus_error*) {
  return sd_bus_reply_method_return(call, "");
}

const sd_bus_vtable kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("AddIdleWatch", "t", "u", AddIdleWatch, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("AddUserActiveWatch", "", "u", AddUserActiveWatch, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("RemoveWatch", "u", "", RemoveWatch, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("WatchFired", "u", 0),
    SD_BUS_VTABLE_END,
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: idle_monitor DELAY_MS|never\n", stderr);
    return 2;
  }
  if (std::strcmp(argv[1], "never") != 0) g_delay_ms = std::atol(argv[1]);
  struct sigaction action{};
  action.sa_handler = [](int number) {
    if (number == SIGUSR1) {
      g_fire = 1;
    } else if (number == SIGUSR2) {
      g_active = 1;
    } else {
      g_ended = 1;
    }
  };
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGUSR1, &action, nullptr);
  sigaction(SIGUSR2, &action, nullptr);
  sd_bus* bus = ServeName(kPath, kName, kVtable, "ready");
  if (bus == nullptr) return 1;
  while (g_ended == 0) {
    while (sd_bus_process(bus, nullptr) > 0) {
    }
    std::uint64_t next = UINT64_MAX;
    for (auto it = g_pending.begin(); it != g_pending.end();) {
      if (it->due_us <= NowUs()) {
        const std::uint32_t id = g_next++;
        g_watches.push_back(id);
        sd_bus_reply_method_return(it->call, "u", id);
        sd_bus_message_unref(it->call);
        std::printf("watch %u\n", id);
        std::fflush(stdout);
        it = g_pending.erase(it);
      } else {
        next = std::min(next, it->due_us);
        ++it;
      }
    }
    if (g_fire != 0) {
      g_fire = 0;
      for (const std::uint32_t id : g_watches) {
        sd_bus_emit_signal(bus, kPath, kName, "WatchFired", "u", id);
      }
    }
    if (g_active != 0) {
      g_active = 0;
      for (const std::uint32_t id : g_active_watches) {
        sd_bus_emit_signal(bus, kPath, kName, "WatchFired", "u", id);
      }
      g_active_watches.clear();
    }
    sd_bus_flush(bus);
    if (g_ended == 0 && g_fire == 0 && g_active == 0) {
      sd_bus_wait(bus, next == UINT64_MAX ? UINT64_MAX : next - std::min(next, NowUs()));
    }
  }
  sd_bus_flush_close_unref(bus);
  return 0;
}
