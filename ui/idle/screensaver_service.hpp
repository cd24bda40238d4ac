#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ui/idle/bus_handles.hpp"
#include "ui/posix/wait.hpp"

namespace tavik::ui::idle {

// org.freedesktop.ScreenSaver on the session bus (the freedesktop idle-inhibit interface), for
// the desks that serve it nowhere (sway, i3, a plain X session): players and browsers call its
// Inhibit while they play, and the watch shows nothing while any inhibition lasts, until its
// caller's UnInhibit or until that caller leaves the bus. It is served at
// /org/freedesktop/ScreenSaver and at /ScreenSaver, where some clients call it. Where another
// program owns the name (a desktop's own service, whose idleness the watch follows already), or
// there is no session bus, it serves nothing and holds nothing off. One wait serves it
// (posix::ServedAlongside), so that it needs no thread.
class ScreenSaverService final : public posix::Served {
 public:
  // What it asks of the watch, from within a wait.
  struct Watch {
    // The idleness is to count from now: the last inhibition ended, or the user is active.
    std::function<void()> count_from_now;
    // SimulateUserActivity came while a showing is up.
    std::function<void()> end_showing;
  };

  // Connects and asks for the name, not to be queued for it. Says one line where the session
  // bus that the environment names cannot be reached, and nothing where there is none.
  explicit ScreenSaverService(Watch watch);
  ScreenSaverService(const ScreenSaverService&) = delete;
  ScreenSaverService& operator=(const ScreenSaverService&) = delete;

  // Whether a caller holds the saver off.
  bool Inhibited() const { return !inhibitions_.empty(); }
  // A showing started or ended: GetActive's answer, told by ActiveChanged.
  void Showing(bool shown);

  int Fd() const override;
  short Events() const override;
  std::chrono::nanoseconds Timeout() const override;
  void Process() noexcept override;

 private:
  // A caller that holds inhibitions, followed until it leaves the bus.
  struct Caller {
    ScreenSaverService* service;
    std::string name;  // its unique name
    Slot left;         // NameOwnerChanged for it
    Slot present;      // whether it was still there once the match above was in place
    int held = 0;
  };

  bool Own();
  void Lose();
  void Release(std::uint32_t cookie);
  void ForgetGone();

  static int OnInhibit(sd_bus_message* message, void* data, sd_bus_error* error);
  static int OnUnInhibit(sd_bus_message* message, void* data, sd_bus_error* error);
  static int OnGetActive(sd_bus_message* message, void* data, sd_bus_error* error);
  static int OnSimulateUserActivity(sd_bus_message* message, void* data, sd_bus_error* error);
  static int OnOwnerChanged(sd_bus_message* message, void* data, sd_bus_error* error);
  static int OnPresence(sd_bus_message* message, void* data, sd_bus_error* error);
  static int OnMatchInstalled(sd_bus_message* message, void* data, sd_bus_error* error);
  // A caller that can be followed no more (its match refused, no memory to note its leaving)
  // lets go of what it holds, rather than hold the saver off for good.
  static void Gone(Caller& caller) noexcept;

  Watch watch_;
  // Declared first, so that it goes last: the slots hold it.
  Bus bus_;
  std::vector<Slot> objects_;
  std::map<std::string, Caller> callers_;
  std::map<std::uint32_t, std::string> inhibitions_;  // each cookie's caller
  std::vector<std::string> gone_;                     // callers that left, to forget
  std::uint32_t next_cookie_ = 1;
  bool shown_ = false;
};

}  // namespace tavik::ui::idle
