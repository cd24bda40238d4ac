#pragma once

#include <wayland-client.h>

#include <cstdint>

#include "ui/posix/answer_watch.hpp"
#include "ui/runtime/clock.hpp"
#include "ui/wayland/wl_handles.hpp"

namespace tavik::ui::wayland {

// The round trip that watches whether the compositor still answers (posix::AnswerWatch): a
// wl_display.sync, whose done event tells the watch that it was answered. The saver's backend
// and the idle watch each keep one on their connection, as both keep an x11::XProbe on X.
class SyncProbe {
 public:
  explicit SyncProbe(posix::AnswerWatch& watch) : watch_(watch) {}
  SyncProbe(const SyncProbe&) = delete;
  SyncProbe& operator=(const SyncProbe&) = delete;

  // Queues the probe, which goes with the display's next flush, and tells the watch it is out.
  void Send(wl_display* display, posix::AnswerWatch::Time now) {
    sync_.reset(wl_display_sync(display));
    wl_callback_add_listener(sync_.get(), &kListener, this);
    watch_.Sent(now);
  }
  // Whether a probe is out, its answer not yet come.
  bool Out() const { return sync_ != nullptr; }
  // Forgets a probe still out, before the display goes.
  void Reset() { sync_.reset(); }

 private:
  static void Done(void* data, wl_callback*, std::uint32_t) {
    auto& self = *static_cast<SyncProbe*>(data);
    self.sync_.reset();
    self.watch_.Answered(Now());
  }
  static constexpr wl_callback_listener kListener = {.done = Done};

  posix::AnswerWatch& watch_;
  Owned<wl_callback> sync_;
};

}  // namespace tavik::ui::wayland
