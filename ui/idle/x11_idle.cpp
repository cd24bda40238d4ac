#include "ui/idle/x11_idle.hpp"

#include <X11/extensions/XRes.h>
#include <X11/extensions/scrnsaver.h>
#include <poll.h>

#include <algorithm>

#include "ui/posix/ending_signals.hpp"
#include "ui/posix/wait.hpp"
#include "ui/x11/x_errors.hpp"

namespace tavik::ui::idle {

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// The server's clock and ours tick apart by a little; less than this is no input.
constexpr milliseconds kSlack{250};

// Whether a client holds the server's screen saver off (XScreenSaverSuspend, as a player does
// while it plays). The server tells no other client so, but lists the suspension among that
// client's resources. Without the X-Resource extension nothing can tell.
bool Suspended(Display* display) {
  int event_base = 0;
  int error_base = 0;
  if (!XResQueryExtension(display, &event_base, &error_base)) return false;
  int count = 0;
  XResClient* clients = nullptr;
  if (XResQueryClients(display, &count, &clients) == 0) return false;
  const Atom suspension = XInternAtom(display, "SaverSuspend", False);
  bool suspended = false;
  for (int i = 0; i < count && !suspended; ++i) {
    int kinds = 0;
    XResType* types = nullptr;
    if (XResQueryClientResources(display, clients[i].resource_base, &kinds, &types) == 0) continue;
    for (int j = 0; j < kinds; ++j) {
      suspended = suspended || (types[j].resource_type == suspension && types[j].count > 0);
    }
    XFree(types);
  }
  XFree(clients);
  XSync(display, False);
  // A client that left while it was asked about is no error of the watch's.
  x11::DiscardPendingXError();
  return suspended;
}

class ServerIdle final : public IdleSource {
 public:
  ServerIdle(std::shared_ptr<Display> display, milliseconds idle_time)
      : display_(std::move(display)), idle_time_(idle_time), info_(XScreenSaverAllocInfo()) {}
  ~ServerIdle() override { XFree(info_); }

  bool WaitForIdle() override {
    for (;;) {
      if (posix::EndingSignal() != 0) return false;
      const Clock::time_point now = Clock::now();
      const milliseconds idle =
          std::min(Read(), std::chrono::duration_cast<milliseconds>(now - counted_from_));
      if (idle_) {
        // Without input the count grew by the time since it was last read.
        const auto since = std::chrono::duration_cast<milliseconds>(now - read_at_);
        if (idle + kSlack < last_ + since) idle_ = false;
      }
      last_ = idle;
      read_at_ = now;
      // While the user stays idle after a showing, input is looked for once an idle time: a
      // reading finds any input since the one before (the count is then less than the time
      // between them), and a new stretch reaches the idle time no sooner than that.
      milliseconds wait = idle_time_;
      if (!idle_ && idle < idle_time_) {
        wait = idle_time_ - idle;
      } else if (!idle_) {
        // A suspension holds the saver off as it does the server's own; once the last one
        // ends, the server counts idleness from then, and the count is looked at again an idle
        // time later.
        if (!Suspended(display_.get())) {
          idle_ = true;
          return true;
        }
      }
      // The connection is watched too, for the server going away.
      if (posix::WaitFor(ConnectionNumber(display_.get()), POLLIN, wait) != 0) {
        while (XPending(display_.get()) > 0) {
          XEvent event;
          XNextEvent(display_.get(), &event);
        }
      }
    }
  }

  // The server's count is left alone, for the other clients that read it: the watch counts
  // from the later of the server's last input and this moment.
  void CountFromNow() noexcept override {
    counted_from_ = Clock::now();
    idle_ = false;
  }

 private:
  milliseconds Read() {
    XScreenSaverQueryInfo(display_.get(), DefaultRootWindow(display_.get()), info_);
    return milliseconds(info_->idle);
  }

  std::shared_ptr<Display> display_;
  milliseconds idle_time_;
  XScreenSaverInfo* info_;
  bool idle_ = false;  // the stretch has been shown for; input ends it
  milliseconds last_{0};
  Clock::time_point read_at_;
  Clock::time_point counted_from_;
};

}  // namespace

std::unique_ptr<IdleSource> XServerIdle(std::shared_ptr<Display> display,
                                        milliseconds idle_time) {
  int event_base = 0;
  int error_base = 0;
  if (!XScreenSaverQueryExtension(display.get(), &event_base, &error_base)) return nullptr;
  return std::make_unique<ServerIdle>(std::move(display), idle_time);
}

}  // namespace tavik::ui::idle
