/*
 * Learns from a Wayland compositor's own events when a seat has been idle long enough, and blocks
 * the caller until then. WaylandIdle collects the globals in one round trip and builds the idle
 * source only if a seat and an idle protocol were found. The source sets one flag from its
 * listeners, which run only while events are dispatched, so its wait loop alternates between
 * dispatching, reading the flag and polling. The polling side is a connection check that can also
 * be had alone, for a session whose idleness is learnt elsewhere. A lost or silent connection
 * leaves as posix::GaveUp.
 */
#include "ui/idle/wayland_idle.hpp"

#include <poll.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "ext-idle-notify-v1-client-protocol.h"
#include "kde-idle-client-protocol.h"
#include "ui/runtime/clock.hpp"
#include "ui/posix/answer_watch.hpp"
#include "ui/posix/ending_signals.hpp"
#include "ui/posix/session.hpp"
#include "ui/posix/wait.hpp"
#include "ui/wayland/sync_probe.hpp"
#include "ui/wayland/wl_handles.hpp"

// How the idle protocols' proxies are given back, found by the owning handles beside the
// core protocol's.
inline void DestroyProxy(ext_idle_notifier_v1* p) { ext_idle_notifier_v1_destroy(p); }
inline void DestroyProxy(ext_idle_notification_v1* p) { ext_idle_notification_v1_destroy(p); }
inline void DestroyProxy(org_kde_kwin_idle* p) { org_kde_kwin_idle_destroy(p); }
inline void DestroyProxy(org_kde_kwin_idle_timeout* p) { org_kde_kwin_idle_timeout_release(p); }

namespace tavik::ui::idle {

namespace {

using wayland::Bind;
using wayland::Owned;
using Time = DisplayWatch::Time;

using posix::kAnswerLimit;

[[noreturn]] void Lost() { throw posix::GaveUp("lost the connection to the Wayland compositor"); }

class Compositor final : public DisplayWatch {
 public:
  Compositor(std::shared_ptr<wl_display> display, std::string where)
      : display_(std::move(display)),
        where_(std::move(where)),
        watch_(kWatchProbeInterval, kAnswerLimit) {}

  int Fd() const override { return wl_display_get_fd(display_.get()); }
  Time Wait(Time now) const override { return watch_.Wait(now); }

  // Dispatching blocks when nothing is queued or readable, so it waits for poll to report
  // something. A hang-up or error goes the same way, so that the failed read ends in Lost. Answers
  // are taken in before Overdue is asked, or one that had already arrived would count as missing.
  // The flush comes last and carries the probe just sent; on EAGAIN the socket is full and the
  // rest stays buffered for a later flush.
  void Turn(short revents, Time now) override {
    wl_display* display = display_.get();
    if ((revents & (POLLIN | POLLHUP | POLLERR)) != 0 && wl_display_dispatch(display) < 0) Lost();
    if (wl_display_dispatch_pending(display) < 0) Lost();
    if (watch_.Overdue(now)) throw posix::GaveUp(where_ + " does not answer; giving up");
    if (watch_.ProbeDue(now)) probe_.Send(display, now);
    if (wl_display_flush(display) < 0 && errno != EAGAIN) Lost();
  }

 private:
  std::shared_ptr<wl_display> display_;
  std::string where_;
  posix::AnswerWatch watch_;
  // Built from watch_, so it must stay declared after it.
  wayland::SyncProbe probe_{watch_};
};

struct Globals {
  Owned<wl_seat> seat;
  Owned<ext_idle_notifier_v1> notifier;
  Owned<org_kde_kwin_idle> kde;
};

// The first global of each kind is kept: with two seats, idleness is that of the one announced
// first.
void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t version) {
  auto& globals = *static_cast<Globals*>(data);
  if (std::strcmp(interface, wl_seat_interface.name) == 0 && !globals.seat) {
    globals.seat.reset(Bind<wl_seat>(registry, name, &wl_seat_interface, version, 1));
  } else if (std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0 &&
             !globals.notifier) {
    globals.notifier.reset(
        Bind<ext_idle_notifier_v1>(registry, name, &ext_idle_notifier_v1_interface, version, 1));
  } else if (std::strcmp(interface, org_kde_kwin_idle_interface.name) == 0 && !globals.kde) {
    globals.kde.reset(
        Bind<org_kde_kwin_idle>(registry, name, &org_kde_kwin_idle_interface, version, 1));
  }
}

// Nothing to do, but libwayland aborts on an event whose listener entry is null.
void OnGlobalRemoved(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemoved};

class CompositorIdle final : public IdleSource {
 public:
  // The parameter is moved from by the first initializer, so compositor_ copies the member
  // display_, which must stay declared before it. The protocols take milliseconds: five minutes go
  // out as 300000.
  CompositorIdle(std::shared_ptr<wl_display> display, Globals globals,
                 std::chrono::milliseconds idle_time, std::string where)
      : display_(std::move(display)),
        globals_(std::move(globals)),
        compositor_(display_, std::move(where)),
        idle_ms_(static_cast<std::uint32_t>(idle_time.count())) {
    Notify();
    if (wl_display_flush(display_.get()) < 0 && errno != EAGAIN) Lost();
  }

  // Notifications go before the globals they were made from. The requests only sit in the client's
  // buffer and the shared display may live on, hence the flush, which is why the handles are not
  // left to the members' own destruction.
  ~CompositorIdle() override {
    notification_.reset();
    timeout_.reset();
    globals_ = {};
    wl_display_flush(display_.get());
  }

  // The events that came while a showing ran are taken in order: idle, then input, leaves
  // nothing to show; input, then idle again, is a new stretch.
  bool WaitForIdle() override {
    for (;;) {
      if (wl_display_dispatch_pending(display_.get()) < 0) Lost();
      if (idle_) {
        // Cleared on the way out, so one stretch of idleness gives one true: the next needs
        // another idle event.
        idle_ = false;
        return true;
      }
      // Asked after the flag, so an idleness already seen is returned first; false means only that
      // an ending signal came.
      if (posix::EndingSignal() != 0) return false;
      const short revents = posix::WaitFor(compositor_.Fd(), POLLIN, compositor_.Wait(Now()));
      // The clock is read again, since the wait itself may have used up the time to the next probe
      // or the answer limit.
      compositor_.Turn(revents, Now());
    }
  }

  // The compositor counts a notification's idle time from the moment it was asked for (or
  // from later input), so a new one counts from now. A connection that broke is found by the
  // next wait.
  void CountFromNow() noexcept override {
    Notify();
    idle_ = false;
    wl_display_flush(display_.get());
  }

 private:
  // A notification of the idle time, in place of the one before.
  void Notify() {
    // Exactly one branch fits, as WaylandIdle leaves at least one of the two protocols bound. The
    // listener is added before anything is dispatched, so no event is missed; it holds this, so
    // the object must stay where it was built.
    if (globals_.notifier) {
      notification_.reset(ext_idle_notifier_v1_get_idle_notification(
          globals_.notifier.get(), idle_ms_, globals_.seat.get()));
      ext_idle_notification_v1_add_listener(notification_.get(), &kNotificationListener, this);
    } else {
      timeout_.reset(
          org_kde_kwin_idle_get_idle_timeout(globals_.kde.get(), globals_.seat.get(), idle_ms_));
      org_kde_kwin_idle_timeout_add_listener(timeout_.get(), &kTimeoutListener, this);
    }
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
  Compositor compositor_;
  std::uint32_t idle_ms_;
  Owned<ext_idle_notification_v1> notification_;
  Owned<org_kde_kwin_idle_timeout> timeout_;
  bool idle_ = false;
};

}  // namespace

std::unique_ptr<DisplayWatch> CompositorWatch(std::shared_ptr<wl_display> display,
                                              std::string where) {
  return std::make_unique<Compositor>(std::move(display), std::move(where));
}

std::unique_ptr<IdleSource> WaylandIdle(std::shared_ptr<wl_display> display,
                                        std::chrono::milliseconds idle_time, std::string where) {
  Globals globals;
  {
    // The listener writes into the local globals, so the registry ends with this block, before
    // they are moved away.
    const Owned<wl_registry> registry(wl_display_get_registry(display.get()));
    wl_registry_add_listener(registry.get(), &kRegistryListener, &globals);
    if (wl_display_roundtrip(display.get()) < 0) Lost();
  }
  // Null, not an exception, so that the caller can try another source of idleness.
  if (!globals.seat || (!globals.notifier && !globals.kde)) return nullptr;
  // The notifier that honours inhibitors wins; the other is let go.
  if (globals.notifier) globals.kde.reset();
  return std::make_unique<CompositorIdle>(std::move(display), std::move(globals), idle_time,
                                          std::move(where));
}

}  // namespace tavik::ui::idle
