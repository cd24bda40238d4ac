#pragma once

#include <windows.h>

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/savers/monitor_layout.hpp"
#include "ui/savers/saver_set.hpp"
#include "ui/win32/saver_window.hpp"
#include "ui/win32/user_pointer.hpp"

namespace tavik::ui::win32 {

using ui::Monitor;

// The display monitors that EnumDisplayMonitors lists, in virtual-screen device pixels.
std::vector<Monitor> SystemMonitors();

// Every monitor's saver, run as one: a saver window per monitor (the primary's first), each the
// stage of its saver in one SaverSet, all on this thread and so all under its one pointer
// counter, of which each saver's Form_Load takes its share and the one FormEnd that runs gives
// it all back. One thread timer ticks them all. The first input on any of them ends them all,
// once; so does another program taking the activation; a change of the monitors or of a
// resolution makes a window and its saver again for each monitor that is new or of a new size,
// and the others go on.
class SaverDesk final {
 public:
  // The display monitors as the system lists them: SystemMonitors, or a test's own.
  using MonitorSource = std::vector<Monitor> (*)();

  explicit SaverDesk(HINSTANCE instance, MonitorSource monitors = &SystemMonitors);
  ~SaverDesk();
  SaverDesk(const SaverDesk&) = delete;
  SaverDesk& operator=(const SaverDesk&) = delete;

  // Runs the savers until they have ended and returns the exit code: 0 when the saver ended,
  // 1 after an error that it did not trap, which has been reported.
  int Run();

  // What a saver window tells the desk. Each may come from inside that window's handler.
  // Whether the windows take no more work: ending, or about to be made again.
  bool Idle() const { return ending_ || restarting_; }
  // Runs a handler's work on the savers unless the windows take no more work; once a saver has
  // unloaded its window, every window goes. An error that the saver did not trap ends them all,
  // and its text is kept for the report.
  template <typename Work>
  void Guarded(Work&& work) noexcept {
    if (Idle()) return;
    try {
      std::forward<Work>(work)(set_);
      if (set_.Ended()) End();
    } catch (const std::exception& e) {
      Fail(e.what());
    } catch (...) {
      Fail("unknown error");
    }
  }
  // Another program's window has the activation, so the keys no longer reach a saver.
  void Deactivated(HWND to) noexcept;
  // A window was asked to close from outside: every saver ends, the pointer given back.
  void Closed() noexcept { End(); }
  // The monitors or a resolution may have changed: if the layout is not the one the windows
  // were made for, it is made again.
  void DisplayChanged() noexcept;
  // A window has a new size from outside: its saver starts again at it.
  void Resized();
  // An error that the saver did not trap: pointer shown, every window removed, the first
  // error's text kept for the report.
  void Fail(const char* message) noexcept;
  // Keeps the first error's text, without ending anything yet (a window's creation failing).
  void Keep(const char* message) noexcept;

 private:
  // A window for each monitor of the current layout that has none, its saver loaded and shown;
  // the windows of the monitors gone removed.
  void Arrange();
  // The set follows the windows.
  void Follow();
  void End() noexcept;
  void PumpMessages();
  bool Ours(HWND window) const;

  HINSTANCE instance_;
  MonitorSource monitors_;
  UserPointer pointer_;
  std::vector<Monitor> layout_;  // what the windows were made for
  std::vector<std::unique_ptr<SaverWindow>> windows_;
  SaverSet set_{pointer_};
  UINT_PTR timer_ = 0;  // the thread's timer, which ticks every saver
  bool ending_ = false;
  bool restarting_ = false;
  std::optional<std::string> error_;
};

}  // namespace tavik::ui::win32
