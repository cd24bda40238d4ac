#include "ui/idle/x11_idle.hpp"

#include <X11/Xlib-xcb.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/scrnsaver.h>
#include <poll.h>

#include <algorithm>

#include "ui/runtime/clock.hpp"
#include "ui/posix/ending_signals.hpp"
#include "ui/posix/wait.hpp"
#include "ui/x11/x_errors.hpp"

namespace tavik::ui::idle {

namespace {

using std::chrono::milliseconds;

// The server's clock and ours tick apart by a little; less than this is no input.
constexpr milliseconds kSlack{250};
using posix::kAnswerLimit;

// While a call waits for the server's reply: a server that does not answer within the limit
// ends the program, as the saver's calls that wait do.
class Answering {
 public:
  explicit Answering(const std::string& where) {
    posix::ArmWatchdog("tavik: " + where + " does not answer; giving up\n", kAnswerLimit);
  }
  ~Answering() { posix::DisarmWatchdog(); }
  Answering(const Answering&) = delete;
  Answering& operator=(const Answering&) = delete;
};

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
  using Time = DisplayWatch::Time;

  explicit ServerIdle(std::unique_ptr<ServerCount> count) : count_(std::move(count)) {}

  bool WaitForIdle() override {
    for (;;) {
      if (posix::EndingSignal() != 0) return false;
      if (count_->CountReached(Now())) return true;
      const Time now = Now();
      const Time wait = std::max(std::min(count_->CountWait(now), count_->Wait(now)), Time::zero());
      const short revents = posix::WaitFor(count_->Fd(), POLLIN, wait);
      count_->Turn(revents, Now());
    }
  }

  void CountFromNow() noexcept override { count_->CountFromNow(Now()); }

 private:
  std::unique_ptr<ServerCount> count_;
};

}  // namespace

ServerCount::ServerCount(std::shared_ptr<Display> display, milliseconds idle_time,
                         std::string where)
    : display_(std::move(display)),
      idle_time_(idle_time),
      where_(std::move(where)),
      watch_(kWatchProbeInterval, kAnswerLimit),
      probe_(XGetXCBConnection(display_.get())),
      counts_(HasServerCount(display_.get())),
      info_(XScreenSaverAllocInfo()) {}

ServerCount::~ServerCount() {
  XFree(info_);
  probe_.Answered();  // a reply left unasked for is kept for good
}

milliseconds ServerCount::Read() {
  const Answering answering(where_);
  XScreenSaverQueryInfo(display_.get(), DefaultRootWindow(display_.get()), info_);
  return milliseconds(info_->idle);
}

bool ServerCount::CountReached(Time now) {
  if (!counts_ || now < next_read_) return false;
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
    // A suspension holds the saver off as it does the server's own; once the last one ends,
    // the server counts idleness from then, and the count is looked at again an idle time
    // later.
    const Answering answering(where_);
    if (!Suspended(display_.get())) {
      idle_ = true;
      next_read_ = now + idle_time_;
      return true;
    }
  }
  next_read_ = now + wait;
  return false;
}

void ServerCount::CountFromNow(Time now) {
  counted_from_ = now;
  idle_ = false;
  next_read_ = now + idle_time_;
}

void ServerCount::Turn(short, Time now) {
  // Events the watch asked for none of; reading them is what finds a server gone.
  while (XPending(display_.get()) > 0) {
    XEvent event;
    XNextEvent(display_.get(), &event);
  }
  if (probe_.Answered()) watch_.Answered(Now());
  if (watch_.Overdue(now)) {
    posix::EndAtOnce("tavik: " + where_ + " does not answer; giving up\n");
  }
  if (!watch_.ProbeDue(now)) return;
  probe_.Send();
  // The watch sends nothing else that would carry it.
  XFlush(display_.get());
  watch_.Sent(now);
}

bool HasServerCount(Display* display) {
  int event_base = 0;
  int error_base = 0;
  return XScreenSaverQueryExtension(display, &event_base, &error_base);
}

std::unique_ptr<IdleSource> XServerIdle(std::shared_ptr<Display> display, milliseconds idle_time,
                                        std::string where) {
  if (!HasServerCount(display.get())) return nullptr;
  return std::make_unique<ServerIdle>(
      std::make_unique<ServerCount>(std::move(display), idle_time, std::move(where)));
}

}  // namespace tavik::ui::idle
