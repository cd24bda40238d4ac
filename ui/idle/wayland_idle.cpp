#include "ui/idle/wayland_idle.hpp"

#include <poll.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "ext-idle-notify-v1-client-protocol.h"
#include "kde-idle-client-protocol.h"
#include "ui/posix/ending_signals.hpp"
#include "ui/posix/session.hpp"
#include "ui/posix/wait.hpp"

namespace tavik::ui::idle {

namespace {

struct Globals {
  wl_seat* seat = nullptr;
  ext_idle_notifier_v1* notifier = nullptr;
  org_kde_kwin_idle* kde = nullptr;
};

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t) {
  auto& globals = *static_cast<Globals*>(data);
  if (std::strcmp(interface, wl_seat_interface.name) == 0 && globals.seat == nullptr) {
    globals.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  } else if (std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0) {
    globals.notifier = static_cast<ext_idle_notifier_v1*>(
        wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, 1));
  } else if (std::strcmp(interface, org_kde_kwin_idle_interface.name) == 0) {
    globals.kde = static_cast<org_kde_kwin_idle*>(
        wl_registry_bind(registry, name, &org_kde_kwin_idle_interface, 1));
  }
}

void OnGlobalRemoved(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemoved};

[[noreturn]] void Lost() { throw posix::GaveUp("lost the connection to the Wayland compositor"); }

class CompositorIdle final : public IdleSource {
 public:
  CompositorIdle(std::shared_ptr<wl_display> display, Globals globals,
                 std::chrono::milliseconds idle_time)
      : display_(std::move(display)),
        globals_(globals),
        idle_ms_(static_cast<std::uint32_t>(idle_time.count())) {
    Notify();
    if (wl_display_roundtrip(display_.get()) < 0) Lost();
  }

  ~CompositorIdle() override {
    Forget();
    if (globals_.notifier != nullptr) ext_idle_notifier_v1_destroy(globals_.notifier);
    if (globals_.kde != nullptr) org_kde_kwin_idle_destroy(globals_.kde);
    if (globals_.seat != nullptr) wl_seat_destroy(globals_.seat);
    wl_display_flush(display_.get());
  }

  // The events that came while a showing ran are taken in order: idle, then input, leaves
  // nothing to show; input, then idle again, is a new stretch.
  bool WaitForIdle() override {
    wl_display* display = display_.get();
    for (;;) {
      if (wl_display_dispatch_pending(display) < 0) Lost();
      if (idle_) {
        idle_ = false;
        return true;
      }
      if (posix::EndingSignal() != 0) return false;
      if (wl_display_prepare_read(display) != 0) continue;  // events queued meanwhile
      if (wl_display_flush(display) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(display);
        Lost();
      }
      short events = 0;
      try {
        events = posix::WaitFor(wl_display_get_fd(display), POLLIN,
                                std::chrono::nanoseconds::max());
      } catch (...) {
        wl_display_cancel_read(display);
        throw;
      }
      if (events == 0) {
        wl_display_cancel_read(display);
      } else if (wl_display_read_events(display) < 0) {
        Lost();
      }
    }
  }

  // The compositor counts a notification's idle time from the moment it was asked for (or
  // from later input), so a new one counts from now.
  void CountFromNow() noexcept override {
    Forget();
    Notify();
    idle_ = false;
    wl_display_flush(display_.get());
  }

 private:
  void Notify() {
    if (globals_.notifier != nullptr) {
      notification_ = ext_idle_notifier_v1_get_idle_notification(globals_.notifier, idle_ms_,
                                                                  globals_.seat);
      ext_idle_notification_v1_add_listener(notification_, &kNotificationListener, this);
    } else {
      timeout_ = org_kde_kwin_idle_get_idle_timeout(globals_.kde, globals_.seat, idle_ms_);
      org_kde_kwin_idle_timeout_add_listener(timeout_, &kTimeoutListener, this);
    }
  }

  void Forget() {
    if (notification_ != nullptr) ext_idle_notification_v1_destroy(notification_);
    if (timeout_ != nullptr) org_kde_kwin_idle_timeout_release(timeout_);
    notification_ = nullptr;
    timeout_ = nullptr;
  }

  static void OnIdle(void* data) { static_cast<CompositorIdle*>(data)->idle_ = true; }
  static void OnResumed(void* data) { static_cast<CompositorIdle*>(data)->idle_ = false; }

  static constexpr ext_idle_notification_v1_listener kNotificationListener = {
      [](void* data, ext_idle_notification_v1*) { OnIdle(data); },
      [](void* data, ext_idle_notification_v1*) { OnResumed(data); }};
  static constexpr org_kde_kwin_idle_timeout_listener kTimeoutListener = {
      [](void* data, org_kde_kwin_idle_timeout*) { OnIdle(data); },
      [](void* data, org_kde_kwin_idle_timeout*) { OnResumed(data); }};

  std::shared_ptr<wl_display> display_;
  Globals globals_;
  std::uint32_t idle_ms_;
  ext_idle_notification_v1* notification_ = nullptr;
  org_kde_kwin_idle_timeout* timeout_ = nullptr;
  bool idle_ = false;
};

}  // namespace

std::unique_ptr<IdleSource> WaylandIdle(std::shared_ptr<wl_display> display,
                                        std::chrono::milliseconds idle_time) {
  Globals globals;
  wl_registry* registry = wl_display_get_registry(display.get());
  wl_registry_add_listener(registry, &kRegistryListener, &globals);
  const bool answered = wl_display_roundtrip(display.get()) >= 0;
  wl_registry_destroy(registry);
  if (!answered) Lost();
  if (globals.seat == nullptr || (globals.notifier == nullptr && globals.kde == nullptr)) {
    if (globals.notifier != nullptr) ext_idle_notifier_v1_destroy(globals.notifier);
    if (globals.kde != nullptr) org_kde_kwin_idle_destroy(globals.kde);
    if (globals.seat != nullptr) wl_seat_destroy(globals.seat);
    return nullptr;
  }
  // The notifier that honours inhibitors wins; the other is let go.
  if (globals.notifier != nullptr && globals.kde != nullptr) {
    org_kde_kwin_idle_destroy(globals.kde);
    globals.kde = nullptr;
  }
  return std::make_unique<CompositorIdle>(std::move(display), globals, idle_time);
}

}  // namespace tavik::ui::idle
