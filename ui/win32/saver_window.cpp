#include "ui/win32/saver_window.hpp"

#include <windowsx.h>

#include <chrono>
#include <exception>
#include <span>
#include <utility>

#include "ui/clock.hpp"
#include "ui/input_codes.hpp"
#include "ui/sprite_images.hpp"
#include "ui/win32/error_report.hpp"

namespace tavik::ui::win32 {

namespace {

constexpr wchar_t kClassName[] = L"TavikSaver";
constexpr UINT_PTR kTimer1 = 1;
// A 1 ms request asks for the fastest ticking the window timer offers; Windows gives what it
// gives (10 ms or coarser).
constexpr UINT kTimer1Interval = 1;

bool Down(int virtual_key) { return (GetKeyState(virtual_key) & 0x8000) != 0; }

std::int16_t KeyShift() { return ui::ShiftSet(Down(VK_SHIFT), Down(VK_CONTROL), Down(VK_MENU)); }

std::int16_t MouseShift(UINT key_flags) {
  return ui::ShiftSet((key_flags & MK_SHIFT) != 0, (key_flags & MK_CONTROL) != 0, Down(VK_MENU));
}

std::int16_t ButtonsHeld(UINT key_flags) {
  return ui::ButtonSet((key_flags & MK_LBUTTON) != 0, (key_flags & MK_RBUTTON) != 0,
                       (key_flags & MK_MBUTTON) != 0);
}

constexpr std::int16_t kLeftButton = ui::ButtonSet(true, false, false);
constexpr std::int16_t kRightButton = ui::ButtonSet(false, true, false);
constexpr std::int16_t kMiddleButton = ui::ButtonSet(false, false, true);
// The wheel and the extra buttons have no number of their own in the handlers.
constexpr std::int16_t kOtherButton = ui::ButtonSet(false, false, false);

UINT KeyFlagsNow() {
  UINT flags = 0;
  if (Down(VK_LBUTTON)) flags |= MK_LBUTTON;
  if (Down(VK_RBUTTON)) flags |= MK_RBUTTON;
  if (Down(VK_MBUTTON)) flags |= MK_MBUTTON;
  if (Down(VK_SHIFT)) flags |= MK_SHIFT;
  if (Down(VK_CONTROL)) flags |= MK_CONTROL;
  return flags;
}

using ui::Now;

// The primary screen's rectangle in desktop coordinates; the saver covers exactly this.
RECT PrimaryScreen() {
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  const POINT origin{0, 0};
  if (GetMonitorInfoW(MonitorFromPoint(origin, MONITOR_DEFAULTTOPRIMARY), &info)) {
    return info.rcMonitor;
  }
  return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

}  // namespace

SaverWindow::SaverWindow(HINSTANCE instance)
    : instance_(instance),
      screen_(PrimaryScreen()),
      runtime_(Width(), Height(), pointer_) {}

SaverWindow::~SaverWindow() {
  if (window_ != nullptr) DestroyWindow(window_);
}

template <typename Work>
void SaverWindow::Guarded(Work&& work) noexcept {
  if (error_) return;
  try {
    std::forward<Work>(work)();
    if (runtime_.Unloaded() && window_ != nullptr) DestroyWindow(window_);
  } catch (const std::exception& e) {
    Fail(e.what());
  } catch (...) {
    Fail("unknown error");
  }
}

void SaverWindow::Keep(const char* message) noexcept {
  if (error_) return;
  try {
    error_ = message;
  } catch (...) {
    // Keeping the text failed (no memory): the report says "unknown error".
    error_.emplace();
  }
}

void SaverWindow::Fail(const char* message) noexcept {
  Keep(message);
  runtime_.RestorePointer();
  if (window_ != nullptr) DestroyWindow(window_);
}

int SaverWindow::Run() {
  if (!RegisterWindowClass()) {
    ReportError("cannot register the window class");
    return 1;
  }
  if (CreateSaverWindow()) {
    Guarded([this] {
      runtime_.Load();
      // The first frame is painted before the window shows, so that it never shows empty.
      runtime_.Shown(PointerNow(), Now());
      runtime_.Paint(*canvas_);
      Show();
    });
  }
  if (!error_) PumpMessages();
  if (!error_) return 0;
  // The quit message that the window's end posted would close the box at once.
  MSG pending;
  PeekMessageW(&pending, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
  ReportError(*error_);
  return 1;
}

bool SaverWindow::RegisterWindowClass() {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = &SaverWindow::WindowProc;
  window_class.hInstance = instance_;
  window_class.hIcon = LoadIconW(instance_, MAKEINTRESOURCEW(1));
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // No background brush: every pixel comes from the canvas, so nothing is erased first.
  window_class.lpszClassName = kClassName;
  return RegisterClassExW(&window_class) != 0;
}

// Created hidden, with the screen's rectangle, so that covering the screen does not depend on
// how a window manager treats the maximised state. WM_CREATE makes the canvas and Timer1.
bool SaverWindow::CreateSaverWindow() {
  CreateWindowExW(WS_EX_TOPMOST, kClassName, L"Form1", WS_POPUP, screen_.left, screen_.top,
                  Width(), Height(), nullptr, nullptr, instance_, this);
  if (window_ == nullptr && !error_) Fail("cannot create the window");
  return !error_;
}

void SaverWindow::PumpMessages() {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void SaverWindow::Show() {
  ShowWindow(window_, SW_SHOWMAXIMIZED);
  SetWindowPos(window_, HWND_TOPMOST, screen_.left, screen_.top, Width(), Height(),
               SWP_SHOWWINDOW);
  SetForegroundWindow(window_);
  SetFocus(window_);
  UpdateWindow(window_);
}

// Where the pointer is in the window, for the runtime to report once as the first movement. A
// platform's own report of the same place, when the window appears, changes nothing.
ui::PointerState SaverWindow::PointerNow() const {
  POINT where{};
  if (GetCursorPos(&where) && window_ != nullptr) ScreenToClient(window_, &where);
  const UINT flags = KeyFlagsNow();
  return {where.x, where.y, ButtonsHeld(flags), MouseShift(flags)};
}

LRESULT CALLBACK SaverWindow::WindowProc(HWND window, UINT message, WPARAM wParam,
                                         LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<LPCREATESTRUCTW>(lParam);
    auto* self = static_cast<SaverWindow*>(create->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    self->window_ = window;
  }
  auto* self = reinterpret_cast<SaverWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    self->window_ = nullptr;
  }
  return self->Dispatch(window, message, wParam, lParam);
}

LRESULT SaverWindow::Dispatch(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    HANDLE_MSG(hwnd, WM_CREATE, OnCreate);
    HANDLE_MSG(hwnd, WM_ERASEBKGND, OnEraseBkgnd);
    HANDLE_MSG(hwnd, WM_PAINT, OnPaint);
    HANDLE_MSG(hwnd, WM_TIMER, OnTimer);
    HANDLE_MSG(hwnd, WM_GETMINMAXINFO, OnGetMinMaxInfo);
    // Alt and F10 come as system keys; pressed alone they end the saver like any other key.
    HANDLE_MSG(hwnd, WM_KEYDOWN, OnKeyDown);
    HANDLE_MSG(hwnd, WM_SYSKEYDOWN, OnKeyDown);
    HANDLE_MSG(hwnd, WM_LBUTTONDOWN, OnLButtonDown);
    HANDLE_MSG(hwnd, WM_RBUTTONDOWN, OnRButtonDown);
    HANDLE_MSG(hwnd, WM_MBUTTONDOWN, OnMButtonDown);
    HANDLE_MSG(hwnd, WM_LBUTTONUP, OnLButtonUp);
    HANDLE_MSG(hwnd, WM_RBUTTONUP, OnRButtonUp);
    HANDLE_MSG(hwnd, WM_MBUTTONUP, OnMButtonUp);
    HANDLE_MSG(hwnd, WM_MOUSEMOVE, OnMouseMove);
    HANDLE_MSG(hwnd, WM_DESTROY, OnDestroy);
    // The extra buttons have no number of their own in the handlers, which ignore it anyway.
    case WM_XBUTTONDOWN:
      Pressed(kOtherButton, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), GET_KEYSTATE_WPARAM(wParam));
      return TRUE;
    case WM_XBUTTONUP:
      Released(kOtherButton, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), GET_KEYSTATE_WPARAM(wParam));
      return TRUE;
    // Turning the wheel is the user back at the mouse: it ends the saver like a button press,
    // as it does on X11, where the wheel is a button. Its position comes in screen coordinates.
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL: {
      POINT where{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ScreenToClient(hwnd, &where);
      Pressed(kOtherButton, where.x, where.y, GET_KEYSTATE_WPARAM(wParam));
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

// A failure here fails the window's creation, which removes the window; the error is reported
// once CreateWindowEx has returned.
BOOL SaverWindow::OnCreate(HWND window, LPCREATESTRUCT) {
  try {
    const auto& images = ui::SpriteImages();
    canvas_ = std::make_unique<GdiCanvas>(window, Width(), Height(),
                                          std::span<const assets::Image>(images));
    // Timer1, enabled from its creation; its first tick can only come once the message loop
    // runs, after Form_Load and the first show.
    if (SetTimer(window, kTimer1, kTimer1Interval, nullptr) == 0) {
      throw std::runtime_error("cannot start the timer");
    }
    timer_ = true;
    return TRUE;
  } catch (const std::exception& e) {
    Keep(e.what());
  } catch (...) {
    Keep("unknown error");
  }
  return FALSE;
}

BOOL SaverWindow::OnEraseBkgnd(HWND, HDC) { return TRUE; }

void SaverWindow::OnPaint(HWND window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  // The paint DC is clipped to the invalid region, so only the dirty areas are copied.
  if (dc != nullptr && canvas_) canvas_->PaintTo(dc, paint.rcPaint);
  EndPaint(window, &paint);
}

void SaverWindow::OnTimer(HWND, UINT id) {
  if (id != kTimer1) return;
  Guarded([this] {
    if (canvas_) runtime_.TimerFired(*canvas_);
  });
}

void SaverWindow::OnGetMinMaxInfo(HWND, LPMINMAXINFO info) {
  // Maximised means the whole screen, taskbar included, not the work area.
  info->ptMaxPosition = POINT{screen_.left, screen_.top};
  info->ptMaxSize = POINT{Width(), Height()};
  info->ptMaxTrackSize = info->ptMaxSize;
}

void SaverWindow::OnKeyDown(HWND, UINT vk, BOOL, int, UINT) {
  Guarded([&] { runtime_.KeyDown(static_cast<std::int16_t>(vk), KeyShift()); });
}

void SaverWindow::OnLButtonDown(HWND, BOOL, int x, int y, UINT key_flags) {
  Pressed(kLeftButton, x, y, key_flags);
}

void SaverWindow::OnRButtonDown(HWND, BOOL, int x, int y, UINT key_flags) {
  Pressed(kRightButton, x, y, key_flags);
}

void SaverWindow::OnMButtonDown(HWND, BOOL, int x, int y, UINT key_flags) {
  Pressed(kMiddleButton, x, y, key_flags);
}

void SaverWindow::OnLButtonUp(HWND, int x, int y, UINT key_flags) {
  Released(kLeftButton, x, y, key_flags);
}

void SaverWindow::OnRButtonUp(HWND, int x, int y, UINT key_flags) {
  Released(kRightButton, x, y, key_flags);
}

void SaverWindow::OnMButtonUp(HWND, int x, int y, UINT key_flags) {
  Released(kMiddleButton, x, y, key_flags);
}

void SaverWindow::OnMouseMove(HWND, int x, int y, UINT key_flags) {
  Guarded([&] { runtime_.PointerMoved({x, y, ButtonsHeld(key_flags), MouseShift(key_flags)}); });
}

void SaverWindow::Pressed(std::int16_t button, int x, int y, UINT key_flags) {
  Guarded([&] { runtime_.ButtonDown(button, MouseShift(key_flags), x, y); });
}

void SaverWindow::Released(std::int16_t button, int x, int y, UINT key_flags) {
  Guarded([&] { runtime_.ButtonUp(button, MouseShift(key_flags), x, y); });
}

void SaverWindow::OnDestroy(HWND window) {
  if (timer_) KillTimer(window, kTimer1);
  timer_ = false;
  canvas_.reset();
  PostQuitMessage(0);
}

}  // namespace tavik::ui::win32
