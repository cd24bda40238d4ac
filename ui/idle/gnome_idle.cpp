#include "ui/idle/gnome_idle.hpp"

#include <poll.h>
#include <systemd/sd-bus.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include "ui/c_api/parked_error.hpp"
#include "ui/idle/bus_handles.hpp"
#include "ui/posix/answer_watch.hpp"
#include "ui/posix/ending_signals.hpp"
#include "ui/posix/errno_error.hpp"
#include "ui/posix/session.hpp"
#include "ui/posix/wait.hpp"
#include "ui/runtime/clock.hpp"

namespace tavik::ui::idle {

namespace {

using Time = DisplayWatch::Time;

constexpr char kMonitor[] = "org.gnome.Mutter.IdleMonitor";
constexpr char kCore[] = "/org/gnome/Mutter/IdleMonitor/Core";
// A call may wait for its answer as long as a display may take.
using posix::kAnswerLimit;

// A call on the session bus whose answer the caller's own wait takes, so that no signal of the
// program's (its timers among them) cuts it; forgotten with the owner.
class Call {
 public:
  template <typename... Args>
  Call(sd_bus* bus, const char* destination, const char* path, const char* interface,
       const char* member, const char* types, Args... args)
      : member_(member), deadline_(Now() + kAnswerLimit) {
    sd_bus_slot* slot = nullptr;
    const int result = sd_bus_call_method_async(bus, &slot, destination, path, interface, member,
                                                OnReply, this, types, args...);
    if (result < 0) throw posix::ErrnoError(std::string("cannot call ") + member, -result);
    slot_.reset(slot);
  }
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  bool Answered() const { return reply_ != nullptr; }
  bool Overdue(Time now) const { return !Answered() && now >= deadline_; }
  Time Wait(Time now) const { return Answered() ? Time::max() : deadline_ - now; }
  // The answer: nothing where the callee refused, with `why` its reason.
  sd_bus_message* Reply(std::string& why) const {
    if (!sd_bus_message_is_method_error(reply_.get(), nullptr)) return reply_.get();
    const sd_bus_error* error = sd_bus_message_get_error(reply_.get());
    why = error != nullptr && error->message != nullptr ? error->message : "no reason given";
    return nullptr;
  }
  const char* Member() const { return member_; }

 private:
  static int OnReply(sd_bus_message* reply, void* data, sd_bus_error*) {
    static_cast<Call*>(data)->reply_.reset(sd_bus_message_ref(reply));
    return 0;
  }

  const char* member_;
  Time deadline_;
  Slot slot_;
  Message reply_;
};

// One wait on the bus and, where there is one, the display: until either has something, an
// ending signal comes, or `most` has passed.
void WaitOn(sd_bus* bus, DisplayWatch* display, Time most) {
  const int events = sd_bus_get_events(bus);
  if (events < 0) throw posix::GaveUp("lost the connection to the session bus");
  pollfd fds[2] = {{sd_bus_get_fd(bus), static_cast<short>(events), 0},
                   {display != nullptr ? display->Fd() : -1, POLLIN, 0}};
  const Time now = Now();
  Time wait = std::min(most, BusTimeout(bus));
  if (display != nullptr) wait = std::min(wait, display->Wait(now));
  posix::WaitFor(fds, std::max(wait, Time::zero()));
  if (display != nullptr) display->Turn(fds[1].revents, Now());
}

// Waits for the call's answer: false when an ending signal came first, the bus went away, or
// no answer came within the limit. What came after the answer is left to the next turn, so
// that the answer is taken before any message that followed it.
bool Await(sd_bus* bus, const Call& call, DisplayWatch* display) {
  for (;;) {
    int processed = 0;
    while (!call.Answered() && (processed = sd_bus_process(bus, nullptr)) > 0) {
    }
    if (processed < 0) return false;
    if (call.Answered()) return true;
    if (posix::EndingSignal() != 0 || call.Overdue(Now())) return false;
    WaitOn(bus, display, call.Wait(Now()));
  }
}

const char kWho[] = "GNOME's idle monitor";

class MutterIdle final : public IdleSource {
 public:
  // Follows the name's owner and the monitor's signals, installed before the owner is asked
  // for, so that no change after the answer goes unseen; then asks the owner for a watch.
  // Nothing is found (Found) where the name has no owner, or the bus does not answer.
  MutterIdle(Bus bus, std::chrono::milliseconds idle_time, std::unique_ptr<DisplayWatch> display)
      : bus_(std::move(bus)), idle_time_(idle_time), display_(std::move(display)) {
    const std::string rule = OwnerChangedRule(kMonitor);
    sd_bus_slot* slot = nullptr;
    if (sd_bus_add_match_async(bus_.get(), &slot, rule.c_str(), OnOwnerChanged, nullptr,
                               this) < 0) {
      throw posix::GaveUp("cannot follow GNOME's idle monitor on the session bus");
    }
    owner_changed_.reset(slot);
    if (sd_bus_match_signal_async(bus_.get(), &slot, nullptr, kCore, kMonitor, "WatchFired",
                                  OnWatchFired, nullptr, this) < 0) {
      throw posix::GaveUp("cannot follow GNOME's idle monitor on the session bus");
    }
    fired_slot_.reset(slot);
    // A bus that does not answer has no monitor either.
    const Call owner(bus_.get(), kBusName, kBusPath, kBusName, "GetNameOwner", "s", kMonitor);
    if (!Await(bus_.get(), owner, display_.get())) return;
    std::string why;
    sd_bus_message* reply = owner.Reply(why);
    const char* unique = nullptr;
    if (reply == nullptr || sd_bus_message_read(reply, "s", &unique) < 0) return;
    owner_ = unique;
    following_ = true;
    // Its answer is taken by the wait, where the owner may also change meanwhile.
    Watch();
  }

  // Whether the monitor was there at the start.
  bool Found() const { return following_; }

  // The monitor's idle watch fires once each time the idle time reaches it, and again only
  // after input: one showing for each stretch.
  bool WaitForIdle() override {
    for (;;) {
      Take();
      const Time now = Now();
      // The watch's own count runs only beside a monitor; while none is there the display's
      // count, told to count from the same moment, stands in for both.
      const bool counted = counted_until_ && !owner_.empty() && now >= *counted_until_;
      if (fired_ || counted) {
        fired_ = false;
        counted_until_.reset();
        return true;
      }
      if (posix::EndingSignal() != 0) return false;
      for (const std::optional<Call>* call : {&call_, &active_call_}) {
        if (*call && (*call)->Overdue(now)) {
          throw posix::GaveUp(std::string(kWho) + " does not answer; giving up");
        }
      }
      Time most = std::min(call_ ? call_->Wait(now) : Time::max(),
                           active_call_ ? active_call_->Wait(now) : Time::max());
      if (counted_until_ && !owner_.empty()) most = std::min(most, *counted_until_ - now);
      if (owner_.empty() && display_) {
        // Away from the bus: the display's own count, where it has one, stands in.
        if (display_->CountReached(now)) {
          counted_until_.reset();
          return true;
        }
        most = std::min(most, display_->CountWait(Now()));
      }
      WaitOn(bus_.get(), display_.get(), most);
    }
  }

  // The monitor's count is the desktop's, which no client may reset (its ResetIdletime is for
  // debugging only): the watch counts from now itself, and hands the count back to the monitor
  // at the next input, which a user-active watch tells.
  void CountFromNow() noexcept override {
    fired_ = false;
    const Time now = Now();
    counted_until_ = now + idle_time_;
    if (display_) display_->CountFromNow(now);
    if (!active_call_ && active_watch_ == 0) AskActive();
  }

  // The input that ended a showing is the one the user-active watch was to tell: the monitor
  // saw it and counts from it, so the count goes back to the monitor now. Nothing of the bus is
  // read while a showing is up: after one that outlasted the idle time, waiting for the
  // watch's signal, or for the answer that names it (which sd-bus's own time limit may have
  // replaced by then), would find the watch's own count run out and start a second showing at
  // once. That watch is done with, so that it cannot hand back a count that a later letting go
  // starts.
  void ShowingEndedByInput() noexcept override {
    if (!counted_until_) return;
    counted_until_.reset();
    active_call_.reset();
    active_watch_ = 0;
  }

 private:
  // Asks the monitor that owns the name now for a watch of the idle time; its answer comes
  // later, to the wait.
  void Watch() {
    watch_ = 0;
    call_.emplace(bus_.get(), kMonitor, kCore, kMonitor, "AddIdleWatch", "t",
                  static_cast<std::uint64_t>(idle_time_.count()));
  }

  // A user-active watch of the monitor's that owns the name now, while the watch counts
  // itself. Where it cannot be asked for (the connection broke, which the next turn tells),
  // the watch's own count runs until it is reached.
  void AskActive() noexcept {
    if (owner_.empty()) return;
    try {
      active_call_.emplace(bus_.get(), kMonitor, kCore, kMonitor, "AddUserActiveWatch", "");
    } catch (const std::exception&) {
      active_call_.reset();
    }
  }

  // Takes what the bus brought, one message at a time, and each call's answer as soon as it
  // came: the monitor answers before any signal of the watch it made, which must find the
  // watch known. Throws when the connection is lost.
  void Take() {
    int processed = 0;
    do {
      processed = sd_bus_process(bus_.get(), nullptr);
      // What a callback could not do (a call that could not be sent) comes back here.
      callback_error_.Rethrow();
      if (processed < 0) throw posix::GaveUp("lost the connection to the session bus");
      if (call_ && call_->Answered()) TakeWatch();
      if (active_call_ && active_call_->Answered()) TakeActive();
    } while (processed > 0);
  }

  void TakeWatch() {
    std::string why;
    sd_bus_message* reply = call_->Reply(why);
    if (reply == nullptr) {
      throw posix::GaveUp(std::string("the session bus refused ") + call_->Member() + ": " + why);
    }
    if (sd_bus_message_read(reply, "u", &watch_) < 0) {
      throw posix::GaveUp("GNOME's idle monitor gave no watch");
    }
    call_.reset();
  }

  // A refusal leaves the watch's own count to run until it is reached.
  void TakeActive() {
    std::string why;
    sd_bus_message* reply = active_call_->Reply(why);
    if (reply == nullptr || sd_bus_message_read(reply, "u", &active_watch_) < 0) {
      active_watch_ = 0;
    }
    active_call_.reset();
  }

  // Only the monitor's own signals count, from whoever owns its name now: any client of the
  // bus can send a signal of that name, to everyone or to this connection alone.
  static int OnWatchFired(sd_bus_message* message, void* data, sd_bus_error*) {
    auto& self = *static_cast<MutterIdle*>(data);
    const char* sender = sd_bus_message_get_sender(message);
    std::uint32_t id = 0;
    if (sender == nullptr || self.owner_ != sender || sd_bus_message_read(message, "u", &id) < 0) {
      return 0;
    }
    // Input: the monitor counts again. The idle watch fires from its own count, which counts
    // only where the watch does not count itself.
    if (self.active_watch_ != 0 && id == self.active_watch_) {
      self.active_watch_ = 0;
      self.counted_until_.reset();
    } else if (self.watch_ != 0 && id == self.watch_ && !self.counted_until_) {
      self.fired_ = true;
    }
    return 0;
  }

  // Only the bus itself tells who owns the name: a signal of that name from another sender is
  // not the bus's.
  static int OnOwnerChanged(sd_bus_message* message, void* data, sd_bus_error*) {
    auto& self = *static_cast<MutterIdle*>(data);
    const char* sender = sd_bus_message_get_sender(message);
    const char* name = nullptr;
    const char* before = nullptr;
    const char* after = nullptr;
    if (!self.following_ || sender == nullptr || std::strcmp(sender, kBusName) != 0 ||
        sd_bus_message_read(message, "sss", &name, &before, &after) < 0 ||
        std::strcmp(name, kMonitor) != 0 || self.owner_ == after) {
      return 0;
    }
    // No exception may cross sd-bus: one is carried out to Take.
    self.callback_error_.Guard([&] {
      self.owner_ = after;
      self.watch_ = 0;
      self.call_.reset();
      self.active_watch_ = 0;
      self.active_call_.reset();
      // Come back, or another in its place: the watches went with the one that left.
      if (!self.owner_.empty()) {
        self.Watch();
        if (self.counted_until_) self.AskActive();
      }
    });
    return 0;
  }

  Bus bus_;
  std::chrono::milliseconds idle_time_;
  std::unique_ptr<DisplayWatch> display_;
  Slot owner_changed_;
  Slot fired_slot_;
  bool following_ = false;  // the owner is known, and followed from then
  std::string owner_;       // the unique name that owns the monitor's name; empty while none does
  std::optional<Call> call_;  // AddIdleWatch, while its answer is awaited
  std::uint32_t watch_ = 0;
  bool fired_ = false;
  std::optional<Time> counted_until_;  // while the watch counts itself
  std::optional<Call> active_call_;    // AddUserActiveWatch, while its answer is awaited
  ParkedError callback_error_;
  std::uint32_t active_watch_ = 0;     // while the monitor holds one
};

}  // namespace

std::unique_ptr<IdleSource> GnomeIdle(std::chrono::milliseconds idle_time,
                                      std::unique_ptr<DisplayWatch> display) {
  sd_bus* opened = nullptr;
  if (sd_bus_open_user(&opened) < 0) return nullptr;
  auto source = std::make_unique<MutterIdle>(Bus(opened), idle_time, std::move(display));
  // Ended by a signal at the start, the source ends the wait at once.
  if (!source->Found() && posix::EndingSignal() == 0) return nullptr;
  return source;
}

}  // namespace tavik::ui::idle
