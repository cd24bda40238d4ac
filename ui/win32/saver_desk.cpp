#include "ui/win32/saver_desk.hpp"

#include <algorithm>
#include <exception>

#include "ui/win32/error_report.hpp"

namespace tavik::ui::win32 {

namespace {

// Posted to the thread once the displays have changed: the windows are made again from the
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
  // The windows go before the counter that their savers share.
  windows_.clear();
}

int SaverDesk::Run() {
  if (!SaverWindow::RegisterWindowClass(instance_)) {
    ReportError("cannot register the window class");
    return 1;
  }
  Start();
  if (!error_) PumpMessages();
  if (!error_) return 0;
  // The quit message that the windows' end posted would close the box at once.
  MSG pending;
  PeekMessageW(&pending, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
  ReportError(*error_);
  return 1;
}

void SaverDesk::Start() {
  try {
    layout_ = SaverLayout(monitors_(), VirtualScreen());
    const Rect& primary = layout_.front().area;
    for (const Monitor& place : layout_) {
      windows_.push_back(std::make_unique<SaverWindow>(instance_, *this, place, primary, pointer_));
      if (!windows_.back()->Create()) {
        Fail("cannot create the window");
        return;
      }
    }
    for (const auto& window : windows_) {
      window->Load();
      if (ending_) return;
    }
    // The primary's last, so that it keeps the foreground and the keyboard.
    for (auto window = windows_.rbegin(); window != windows_.rend() && !ending_; ++window) {
      (*window)->Show();
    }
  } catch (const std::exception& e) {
    Fail(e.what());
  } catch (...) {
    Fail("unknown error");
  }
}

void SaverDesk::Restart() {
  std::vector<std::unique_ptr<SaverWindow>> leaving;
  leaving.swap(windows_);
  // The savers that go have hidden the pointer, and the new ones hide it again: shown first,
  // the counter stays where one run of the saver leaves it.
  if (!leaving.empty()) leaving.front()->RestorePointer();
  // The new windows come before the old ones go, so that the program keeps the foreground: with
  // no window of its own for a moment, it would lose it to another program for good.
  Start();
  for (const auto& window : leaving) window->Remove();
  leaving.clear();
  restarting_ = false;
}

void SaverDesk::PumpMessages() {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (message.hwnd == nullptr && message.message == kStartAgain) {
      if (!ending_) Restart();
      continue;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

bool SaverDesk::Ours(HWND window) const {
  return std::any_of(windows_.begin(), windows_.end(),
                     [window](const auto& saver) { return saver->Owns(window); });
}

void SaverDesk::End() noexcept {
  ending_ = true;
  for (const auto& window : windows_) window->Remove();
  PostQuitMessage(0);
}

void SaverDesk::Unloaded() noexcept {
  if (!ending_) End();
}

void SaverDesk::Deactivated(HWND to) noexcept {
  if (Idle() || Ours(to)) return;
  // No handler of the saver runs for this: the pointer is given back as after a signal.
  if (!windows_.empty()) windows_.front()->RestorePointer();
  End();
}

void SaverDesk::DisplayChanged() noexcept {
  if (Idle()) return;
  try {
    if (SaverLayout(monitors_(), VirtualScreen()) == layout_) return;
  } catch (...) {
    // No memory to compare with: starting again finds out.
  }
  // Every top-level window is told; the first telling starts them all again, once.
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
  if (ending_) return;
  if (!windows_.empty()) windows_.front()->RestorePointer();
  End();
}

}  // namespace tavik::ui::win32
