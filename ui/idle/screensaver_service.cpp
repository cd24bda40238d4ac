#include "ui/idle/screensaver_service.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "ui/posix/environment.hpp"
#include "ui/posix/say.hpp"

namespace tavik::ui::idle {

namespace {

using namespace std::chrono_literals;

constexpr char kName[] = "org.freedesktop.ScreenSaver";
constexpr char kPath[] = "/org/freedesktop/ScreenSaver";
constexpr const char* kPaths[] = {kPath, "/ScreenSaver"};

// The name is asked for once at the start, while nothing else is served yet: a bus that does
// not answer in this time is taken as none.
constexpr auto kAnswer = 5s;

}  // namespace

ScreenSaverService::ScreenSaverService(Watch watch) : watch_(std::move(watch)) {
  const bool named = posix::Variable("DBUS_SESSION_BUS_ADDRESS") != nullptr;
  sd_bus* opened = nullptr;
  const int result = sd_bus_open_user(&opened);
  if (result < 0) {
    // Without a session bus no program could ask to hold the saver off.
    if (named) {
      posix::Say(std::string("cannot reach the session bus (") + std::strerror(-result) +
                 "): no player can hold the saver off");
    }
    return;
  }
  bus_.reset(opened);
  if (!Own()) {
    objects_.clear();
    bus_.reset();
  }
}

bool ScreenSaverService::Own() {
  static const sd_bus_vtable kVtable[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_METHOD("Inhibit", "ss", "u", OnInhibit, 0),
      SD_BUS_METHOD("UnInhibit", "u", "", OnUnInhibit, 0),
      SD_BUS_METHOD("GetActive", "", "b", OnGetActive, 0),
      SD_BUS_METHOD("SimulateUserActivity", "", "", OnSimulateUserActivity, 0),
      SD_BUS_SIGNAL("ActiveChanged", "b", 0),
      SD_BUS_VTABLE_END,
  };
  for (const char* path : kPaths) {
    sd_bus_slot* slot = nullptr;
    if (sd_bus_add_object_vtable(bus_.get(), &slot, path, kName, kVtable, this) < 0) return false;
    objects_.emplace_back(slot);
  }
  sd_bus_set_method_call_timeout(bus_.get(), std::chrono::microseconds(kAnswer).count());
  // Not queued, and not to be replaced: a desktop's own service that owns the name already
  // follows its idleness, which the watch follows too.
  const int result = sd_bus_request_name(bus_.get(), kName, 0);
  if (result == -EEXIST) return false;
  if (result < 0) {
    posix::Say(std::string("cannot serve ") + kName + " on the session bus (" +
               std::strerror(-result) + "): no player can hold the saver off");
    return false;
  }
  return true;
}

void ScreenSaverService::Showing(bool shown) {
  if (!bus_ || shown == shown_) return;
  shown_ = shown;
  sd_bus_emit_signal(bus_.get(), kPath, kName, "ActiveChanged", "b", static_cast<int>(shown));
}

int ScreenSaverService::Fd() const { return bus_ ? sd_bus_get_fd(bus_.get()) : -1; }

short ScreenSaverService::Events() const {
  // A connection that broke wants no events; the wait still sees it hang up.
  return bus_ ? static_cast<short>(std::max(sd_bus_get_events(bus_.get()), 0)) : 0;
}

std::chrono::nanoseconds ScreenSaverService::Timeout() const {
  return bus_ ? BusTimeout(bus_.get()) : std::chrono::nanoseconds::max();
}

void ScreenSaverService::Process() noexcept {
  if (!bus_) return;
  int result = 0;
  while ((result = sd_bus_process(bus_.get(), nullptr)) > 0) {
  }
  ForgetGone();
  if (result < 0) Lose();
}

// The session bus going away is most often the session ending; the watch goes on as it would
// without one.
void ScreenSaverService::Lose() {
  posix::Say("lost the connection to the session bus: no player can hold the saver off");
  const bool held = Inhibited();
  inhibitions_.clear();
  callers_.clear();
  objects_.clear();
  bus_.reset();
  if (held) watch_.count_from_now();
}

void ScreenSaverService::Release(std::uint32_t cookie) {
  const auto inhibition = inhibitions_.find(cookie);
  const auto caller = callers_.find(inhibition->second);
  inhibitions_.erase(inhibition);
  if (--caller->second.held == 0) callers_.erase(caller);
  if (!Inhibited()) watch_.count_from_now();
}

// Out of the callbacks of the matches and calls that told it, whose slots go with the caller.
void ScreenSaverService::ForgetGone() {
  for (const std::string& name : std::exchange(gone_, {})) {
    for (auto it = inhibitions_.begin(); it != inhibitions_.end();) {
      const auto next = std::next(it);
      if (it->second == name) Release(it->first);
      it = next;
    }
  }
}

int ScreenSaverService::OnInhibit(sd_bus_message* message, void* data, sd_bus_error* error) try {
  auto& self = *static_cast<ScreenSaverService*>(data);
  const char* application = nullptr;
  const char* reason = nullptr;
  if (const int read = sd_bus_message_read(message, "ss", &application, &reason); read < 0) {
    return read;
  }
  const char* sender = sd_bus_message_get_sender(message);
  if (sender == nullptr) {
    return sd_bus_error_set(error, SD_BUS_ERROR_ACCESS_DENIED, "a caller without a name");
  }
  auto [entry, added] = self.callers_.try_emplace(sender);
  Caller& caller = entry->second;
  if (added) {
    caller.service = &self;
    caller.name = sender;
    // The match first, then the question whether the caller is still there: the bus answers
    // in order, so a caller that left before the match was in place is told by the answer.
    const std::string rule = OwnerChangedRule(sender);
    sd_bus_slot* left = nullptr;
    sd_bus_slot* present = nullptr;
    int result =
        sd_bus_add_match_async(self.bus_.get(), &left, rule.c_str(), OnOwnerChanged,
                               OnMatchInstalled, &caller);
    caller.left.reset(left);
    if (result >= 0) {
      result = sd_bus_call_method_async(self.bus_.get(), &present, kBusName, kBusPath, kBusName,
                                        "GetNameOwner", OnPresence, &caller, "s", sender);
      caller.present.reset(present);
    }
    if (result < 0) {
      self.callers_.erase(entry);
      return result;
    }
  }
  ++caller.held;
  while (self.next_cookie_ == 0 || self.inhibitions_.contains(self.next_cookie_)) {
    ++self.next_cookie_;
  }
  const std::uint32_t cookie = self.next_cookie_++;
  self.inhibitions_.emplace(cookie, sender);
  return sd_bus_reply_method_return(message, "u", cookie);
} catch (const std::bad_alloc&) {
  // No exception may cross sd-bus; the caller is told, and holds nothing.
  return -ENOMEM;
}

// Only the caller that holds an inhibition lets it go: a stranger's cookie, mistaken or
// guessed, would end another program's hold.
int ScreenSaverService::OnUnInhibit(sd_bus_message* message, void* data, sd_bus_error* error) {
  auto& self = *static_cast<ScreenSaverService*>(data);
  std::uint32_t cookie = 0;
  if (const int read = sd_bus_message_read(message, "u", &cookie); read < 0) return read;
  const auto inhibition = self.inhibitions_.find(cookie);
  if (inhibition == self.inhibitions_.end()) {
    return sd_bus_error_setf(error, SD_BUS_ERROR_INVALID_ARGS, "no inhibition %u", cookie);
  }
  const char* sender = sd_bus_message_get_sender(message);
  if (sender == nullptr || inhibition->second != sender) {
    return sd_bus_error_setf(error, SD_BUS_ERROR_ACCESS_DENIED,
                             "inhibition %u is another caller's", cookie);
  }
  self.Release(cookie);
  return sd_bus_reply_method_return(message, "");
}

int ScreenSaverService::OnGetActive(sd_bus_message* message, void* data, sd_bus_error*) {
  const auto& self = *static_cast<ScreenSaverService*>(data);
  return sd_bus_reply_method_return(message, "b", static_cast<int>(self.shown_));
}

// As input: a showing ends, and the idleness counts from now.
int ScreenSaverService::OnSimulateUserActivity(sd_bus_message* message, void* data,
                                               sd_bus_error*) {
  auto& self = *static_cast<ScreenSaverService*>(data);
  self.watch_.count_from_now();
  if (self.shown_) self.watch_.end_showing();
  return sd_bus_reply_method_return(message, "");
}

int ScreenSaverService::OnOwnerChanged(sd_bus_message* message, void* data, sd_bus_error*) {
  auto& caller = *static_cast<Caller*>(data);
  const char* name = nullptr;
  const char* before = nullptr;
  const char* after = nullptr;
  if (sd_bus_message_read(message, "sss", &name, &before, &after) >= 0 && after != nullptr &&
      *after == '\0') {
    Gone(caller);
  }
  return 0;
}

int ScreenSaverService::OnPresence(sd_bus_message* message, void* data, sd_bus_error*) {
  auto& caller = *static_cast<Caller*>(data);
  if (sd_bus_message_is_method_error(message, SD_BUS_ERROR_NAME_HAS_NO_OWNER)) Gone(caller);
  return 0;
}

// Without it, sd-bus would close the whole connection on a refused match, and every player's
// hold would go with it: only this caller's does.
int ScreenSaverService::OnMatchInstalled(sd_bus_message* message, void* data, sd_bus_error*) {
  if (sd_bus_message_is_method_error(message, nullptr)) Gone(*static_cast<Caller*>(data));
  return 0;
}

void ScreenSaverService::Gone(Caller& caller) noexcept {
  try {
    caller.service->gone_.push_back(caller.name);
  } catch (const std::bad_alloc&) {
    // Its inhibitions stay until UnInhibit, or until the bus goes.
  }
}

}  // namespace tavik::ui::idle
