#include "ui/win32/saver_desk.hpp"

#include <algorithm>
#include <cstdint>
#include <exception>

#include "ui/runtime/clock.hpp"

#include "ui/win32/error_report.hpp"

namespace tavik::ui::win32 {

namespace {

// Posted to the thread once the displays have changed: the windows are arranged again from the
// message loop, never from inside one of their own handlers.
constexpr UINT kStartAgain = WM_APP + 1;

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (GetMonitorInfoW(monitor, &info)) {
    const RECT& r = info.rcMonitor;
    reinterpret_cast<std::vector<Monitor>*>(list)->push_back(
        Monitor{"", Rect{r.left, r.top, r.right, r.bottom}, (info.dwFlags & MONITORINFOF_PRIMARY) != 0});
  }
  return TRUE;
}

// The plane of every monitor, the primary's top-left corner at its origin.
Rect VirtualScreen() {
  const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
  const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  return Rect{left, top, left + GetSystemMetrics(SM_CXVIRTUALSCREEN),
              top + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

}  // namespace

std::vector<Monitor> SystemMonitors() {
  std::vector<Monitor> monitors;
  EnumDisplayMonitors(nullptr, nullptr, &AddMonitor, reinterpret_cast<LPARAM>(&monitors));
  return monitors;
}

SaverDesk::SaverDesk(HINSTANCE instance, MonitorSource monitors)
    : instance_(instance), monitors_(monitors) {}

SaverDesk::~SaverDesk() {
  if (timer_ != 0) KillTimer(nullptr, timer_);
  windows_.clear();
}

int SaverDesk::Run() {
  if (!SaverWindow::RegisterWindowClass(instance_)) {
    ReportError("cannot register the window class");
    return 1;
  }
  Arrange();
  // A 1 ms request asks for the fastest ticking the timer offers; Windows gives what it gives
  // (1/64 s on a default system clock). Its first tick can only come once the message loop
  // runs, after every Form_Load and the first show.
  if (!error_ && !ending_) {
    timer_ = SetTimer(nullptr, 0, 1, nullptr);
    if (timer_ == 0) Fail("cannot start the timer");
  }
  if (!error_) PumpMessages();
  if (!error_) return 0;
  // The quit message that the windows' end posted would close the box at once.
  MSG pending;
  PeekMessageW(&pending, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
  ReportError(*error_);
  return 1;
}

void SaverDesk::Arrange() {
  std::vector<std::unique_ptr<SaverWindow>> windows;
  std::vector<std::unique_ptr<SaverWindow>> leaving;
  // Where the arranging fails halfway, every window it kept, made or was to remove goes back to
  // the desk, so that the ending removes each one and the set's stages live as long as the desk.
  const auto fail = [&](const char* message) {
    std::erase(windows_, nullptr);
    for (auto* list : {&windows, &leaving}) {
      for (auto& window : *list) {
        if (window != nullptr) windows_.push_back(std::move(window));
      }
    }
    Fail(message);
  };
  try {
    layout_ = SaverLayout(monitors_(), VirtualScreen());
    const Rect& primary = layout_.front().area;
    std::vector<SaverWindow*> made;
    for (const Monitor& place : layout_) {
      // A window that the system sized to its monitor's new rectangle before this program heard
      // of the new screen is not kept: Wine gives such a window a picture cut at the old screen's
      // edge, and only a window made now is drawn over all of the new one.
      const auto same = std::find_if(windows_.begin(), windows_.end(), [&](const auto& window) {
        return window != nullptr && window->Place() == place && window->Area() == place.area;
      });
      if (same != windows_.end()) {
        windows.push_back(std::move(*same));
        continue;
      }
      made.push_back(windows.emplace_back(
          std::make_unique<SaverWindow>(instance_, *this, place, primary)).get());
      if (!made.back()->Create()) {
        fail("cannot create the window");
        return;
      }
    }
    leaving = std::move(windows_);
    windows_ = std::move(windows);
    windows.clear();
    // Each new saver is loaded, shown and painted before its window shows, so that the window
    // never shows empty.
    Follow();
    set_.Show(SaverWindow::PointerNow(), Now());
    // The primary's last, so that it keeps the foreground and the keyboard; and the new windows
    // before the old ones go, so that the program keeps the foreground: with no window of its own
    // for a moment, it would lose it to another program for good.
    for (auto window = made.rbegin(); window != made.rend() && !ending_; ++window) {
      (*window)->Show();
    }
    for (const auto& window : leaving) {
      if (window != nullptr) window->Remove();
    }
  } catch (const std::exception& e) {
    fail(e.what());
  } catch (...) {
    fail("unknown error");
  }
}

void SaverDesk::Follow() {
  std::vector<SaverView> views;
  for (const auto& window : windows_) {
    views.push_back({window->Area(), window->Place().name,
                     reinterpret_cast<std::uintptr_t>(window.get()), window.get()});
  }
  set_.Follow(views, SaverWindow::PointerNow(), Now());
}

void SaverDesk::Resized() { Follow(); }

void SaverDesk::PumpMessages() {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (message.hwnd == nullptr && message.message == kStartAgain) {
      if (!ending_) Arrange();
      restarting_ = false;
      continue;
    }
    if (message.hwnd == nullptr && message.message == WM_TIMER && message.wParam == timer_) {
      Guarded([](SaverSet& set) { set.TimerFired(); });
      continue;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

bool SaverDesk::Ours(HWND window) const {
  return std::any_of(windows_.begin(), windows_.end(),
                     [window](const auto& saver) { return saver != nullptr && saver->Owns(window); });
}

// However the savers end, the pointer is given back once, before the windows go: by the FormEnd
// that ran, or here.
void SaverDesk::End() noexcept {
  if (ending_) return;
  ending_ = true;
  set_.GiveBack();
  if (timer_ != 0) KillTimer(nullptr, timer_);
  timer_ = 0;
  for (const auto& window : windows_) {
    if (window != nullptr) window->Remove();
  }
  PostQuitMessage(0);
}

void SaverDesk::Deactivated(HWND to) noexcept {
  if (Idle() || Ours(to)) return;
  End();
}

void SaverDesk::DisplayChanged() noexcept {
  if (Idle()) return;
  try {
    if (SaverLayout(monitors_(), VirtualScreen()) == layout_) return;
  } catch (...) {
    // No memory to compare with: arranging again finds out.
  }
  // Every top-level window is told; the first telling arranges them again, once.
  restarting_ = PostThreadMessageW(GetCurrentThreadId(), kStartAgain, 0, 0) != 0;
}

void SaverDesk::Keep(const char* message) noexcept {
  if (error_) return;
  try {
    error_ = message;
  } catch (...) {
    // Keeping the text failed (no memory): the report says "unknown error".
    error_.emplace();
  }
}

void SaverDesk::Fail(const char* message) noexcept {
  Keep(message);
  End();
}

}  // namespace tavik::ui::win32
