#include "ui/idle/gnome_idle.hpp"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "ui/clock.hpp"
#include "ui/idle/bus_handles.hpp"
#include "ui/posix/ending_signals.hpp"
#include "ui/posix/session.hpp"
#include "ui/posix/wait.hpp"

namespace tavik::ui::idle {

namespace {

constexpr char kMonitor[] = "org.gnome.Mutter.IdleMonitor";
constexpr char kCore[] = "/org/gnome/Mutter/IdleMonitor/Core";

// A call on the session bus that must answer; its reply, or the reason as an exception.
sd_bus_message* Call(sd_bus* bus, const char* destination, const char* path,
                     const char* interface, const char* member, const char* types, auto... args) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  const int result =
      sd_bus_call_method(bus, destination, path, interface, member, &error, &reply, types, args...);
  if (result < 0) {
    const std::string why = error.message != nullptr ? error.message : "no answer";
    sd_bus_error_free(&error);
    throw posix::GaveUp(std::string("the session bus refused ") + member + ": " + why);
  }
  return reply;
}

class MutterIdle final : public IdleSource {
 public:
  MutterIdle(Bus bus, std::chrono::milliseconds idle_time)
      : bus_(std::move(bus)), idle_time_(idle_time) {
    // The compositor leaving the bus is the session's display going away.
    const std::string rule = std::string(
        "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
        "member='NameOwnerChanged',arg0='") + kMonitor + "'";
    if (sd_bus_add_match(bus_.get(), nullptr, rule.c_str(), OnOwnerChanged, this) < 0 ||
        sd_bus_match_signal(bus_.get(), nullptr, nullptr, kCore, kMonitor, "WatchFired",
                            OnWatchFired, this) < 0) {
      throw posix::GaveUp("cannot follow GNOME's idle monitor on the session bus");
    }
    sd_bus_message* reply = Call(bus_.get(), kMonitor, kCore, kMonitor, "AddIdleWatch", "t",
                                 static_cast<std::uint64_t>(idle_time.count()));
    const int read = sd_bus_message_read(reply, "u", &watch_);
    sd_bus_message_unref(reply);
    if (read < 0) throw posix::GaveUp("GNOME's idle monitor gave no watch");
  }

  // The monitor's idle watch fires once each time the idle time reaches it, and again only
  // after input: one showing for each stretch.
  bool WaitForIdle() override {
    for (;;) {
      int processed = 0;
      while ((processed = sd_bus_process(bus_.get(), nullptr)) > 0) {
      }
      if (processed < 0) throw posix::GaveUp("lost the connection to the session bus");
      if (gone_) throw posix::GaveUp("GNOME's idle monitor left the session bus");
      if (fired_ || (counted_until_ && Now() >= *counted_until_)) {
        fired_ = false;
        counted_until_.reset();
        return true;
      }
      if (posix::EndingSignal() != 0) return false;
      const int events = sd_bus_get_events(bus_.get());
      if (events < 0) throw posix::GaveUp("lost the connection to the session bus");
      std::chrono::nanoseconds timeout = BusTimeout(bus_.get());
      if (counted_until_) timeout = std::min(timeout, *counted_until_ - Now());
      posix::WaitFor(sd_bus_get_fd(bus_.get()), static_cast<short>(events), timeout);
    }
  }

  // The monitor's count is the desktop's, which no client may reset (its ResetIdletime is for
  // debugging only): the watch counts from now itself, and hands the count back to the monitor
  // at the next input, which a user-active watch tells.
  void CountFromNow() noexcept override {
    fired_ = false;
    counted_until_ = Now() + idle_time_;
    if (!active_asked_) {
      active_asked_ = sd_bus_call_method_async(bus_.get(), nullptr, kMonitor, kCore, kMonitor,
                                               "AddUserActiveWatch", OnActiveWatch, this, "") >= 0;
    }
  }

 private:
  static int OnWatchFired(sd_bus_message* message, void* data, sd_bus_error*) {
    auto& self = *static_cast<MutterIdle*>(data);
    std::uint32_t id = 0;
    if (sd_bus_message_read(message, "u", &id) < 0) return 0;
    // Input: the monitor counts again. The idle watch fires from its own count, which counts
    // only where the watch does not count itself.
    if (self.active_asked_ && id == self.active_watch_) {
      self.active_asked_ = false;
      self.counted_until_.reset();
    } else if (id == self.watch_ && !self.counted_until_) {
      self.fired_ = true;
    }
    return 0;
  }

  // The monitor answers before any signal of the watch it made.
  static int OnActiveWatch(sd_bus_message* reply, void* data, sd_bus_error*) {
    auto& self = *static_cast<MutterIdle*>(data);
    if (sd_bus_message_is_method_error(reply, nullptr) ||
        sd_bus_message_read(reply, "u", &self.active_watch_) < 0) {
      self.active_asked_ = false;
    }
    return 0;
  }

  static int OnOwnerChanged(sd_bus_message* message, void* data, sd_bus_error*) {
    const char* name = nullptr;
    const char* before = nullptr;
    const char* after = nullptr;
    if (sd_bus_message_read(message, "sss", &name, &before, &after) >= 0 && after != nullptr &&
        *after == '\0') {
      static_cast<MutterIdle*>(data)->gone_ = true;
    }
    return 0;
  }

  Bus bus_;
  std::chrono::milliseconds idle_time_;
  std::uint32_t watch_ = 0;
  bool fired_ = false;
  std::optional<TickSchedule::Time> counted_until_;  // while the watch counts itself
  bool active_asked_ = false;                        // for a user-active watch
  std::uint32_t active_watch_ = 0;
  bool gone_ = false;
};

}  // namespace

std::unique_ptr<IdleSource> GnomeIdle(std::chrono::milliseconds idle_time) {
  sd_bus* opened = nullptr;
  if (sd_bus_open_user(&opened) < 0) return nullptr;
  Bus bus(opened);
  // A bus that does not answer has no monitor either.
  sd_bus_message* reply = nullptr;
  if (sd_bus_call_method(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus", "NameHasOwner", nullptr, &reply, "s",
                         kMonitor) < 0) {
    return nullptr;
  }
  int has_owner = 0;
  const int read = sd_bus_message_read(reply, "b", &has_owner);
  sd_bus_message_unref(reply);
  if (read < 0 || has_owner == 0) return nullptr;
  return std::make_unique<MutterIdle>(std::move(bus), idle_time);
}

}  // namespace tavik::ui::idle
