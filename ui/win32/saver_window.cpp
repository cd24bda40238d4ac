#include "ui/win32/saver_window.hpp"

#include <windowsx.h>

#include <exception>
#include <span>
#include <utility>

#include "ui/runtime/input_codes.hpp"
#include "ui/paint/sprite_images.hpp"
#include "ui/win32/saver_desk.hpp"

namespace tavik::ui::win32 {

namespace {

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

// The system commands that a running saver answers itself, as DefScreenSaverProc, the window
// procedure of Windows' own saver library, does (it returns FALSE for both). SC_SCREENSAVE is what
// the system sends the foreground window before it starts the saver: answered here, no second
// saver starts over this one. SC_CLOSE would go on to WM_CLOSE and destroy this monitor's window
// behind the desk's back: a saver ends through its ending alone. The command's four low bits are
// the system's own.
bool AnsweredWhileRunning(WPARAM command) {
  const WPARAM which = command & 0xFFF0;
  return which == SC_SCREENSAVE || which == SC_CLOSE;
}

UINT KeyFlagsNow() {
  UINT flags = 0;
  if (Down(VK_LBUTTON)) flags |= MK_LBUTTON;
  if (Down(VK_RBUTTON)) flags |= MK_RBUTTON;
  if (Down(VK_MBUTTON)) flags |= MK_MBUTTON;
  if (Down(VK_SHIFT)) flags |= MK_SHIFT;
  if (Down(VK_CONTROL)) flags |= MK_CONTROL;
  return flags;
}

}  // namespace

bool SaverWindow::RegisterWindowClass(HINSTANCE instance) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = &SaverWindow::WindowProc;
  window_class.hInstance = instance;
  window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // No background brush: every pixel comes from the canvas, so nothing is erased first.
  window_class.lpszClassName = kClassName;
  // Registered once per program; a desk made again finds it there.
  return RegisterClassExW(&window_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

SaverWindow::SaverWindow(HINSTANCE instance, SaverDesk& desk, const Monitor& place,
                         const Rect& primary)
    : instance_(instance), desk_(desk), place_(place), area_(place.area), primary_(primary) {}

SaverWindow::~SaverWindow() { Remove(); }

void SaverWindow::Remove() noexcept {
  if (window_ != nullptr) DestroyWindow(window_);
}

// Created hidden, with the monitor's rectangle, so that covering it does not depend on how a
// window manager treats the maximised state. WM_CREATE makes the canvas.
bool SaverWindow::Create() {
  CreateWindowExW(WS_EX_TOPMOST, kClassName, L"Form1", WS_POPUP, place_.area.left,
                  place_.area.top, Width(), Height(), nullptr, nullptr, instance_, this);
  return window_ != nullptr;
}

void SaverWindow::MakeCanvas() {
  canvas_ = std::make_unique<GdiCanvas>(window_, Width(), Height(),
                                        std::span<const assets::Image>(ui::SpriteImages()));
}

void SaverWindow::Show() {
  if (window_ == nullptr) return;
  ShowWindow(window_, SW_SHOWMAXIMIZED);
  SetWindowPos(window_, HWND_TOPMOST, place_.area.left, place_.area.top, Width(), Height(),
               SWP_SHOWWINDOW | (place_.primary ? 0 : SWP_NOACTIVATE));
  if (place_.primary) {
    SetForegroundWindow(window_);
    SetFocus(window_);
  }
  UpdateWindow(window_);
  shown_ = true;
}

// Where the pointer is, for a saver's first position (outside its window, for a monitor that
// the pointer is not on). A platform's own report of the same place, when the window appears,
// changes nothing.
ui::PointerState SaverWindow::PointerNow() {
  POINT where{};
  GetCursorPos(&where);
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
    HANDLE_MSG(hwnd, WM_GETMINMAXINFO, OnGetMinMaxInfo);
    HANDLE_MSG(hwnd, WM_SIZE, OnSize);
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
    // The activation and the displays are watched, and then left to the default handling (which
    // gives an activated window the keyboard focus).
    case WM_ACTIVATE:
      OnActivate(hwnd, LOWORD(wParam), reinterpret_cast<HWND>(lParam), HIWORD(wParam));
      return DefWindowProcW(hwnd, message, wParam, lParam);
    case WM_ACTIVATEAPP:
      OnActivateApp(hwnd, static_cast<BOOL>(wParam), static_cast<DWORD>(lParam));
      return DefWindowProcW(hwnd, message, wParam, lParam);
    case WM_SYSCOMMAND:
      if (AnsweredWhileRunning(wParam)) return 0;
      return DefWindowProcW(hwnd, message, wParam, lParam);
    // Another program asks the window to close (taskkill without /f posts this to each of a
    // program's windows). The default handling would destroy this monitor's window alone, behind
    // the desk's back: the savers end instead, all of them, as on any other ending.
    case WM_CLOSE:
      desk_.Closed();
      return 0;
    case WM_DISPLAYCHANGE:
      OnDisplayChange(hwnd, static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
      return DefWindowProcW(hwnd, message, wParam, lParam);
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

// A failure here fails the window's creation, which removes the window; the desk reports the
// error once CreateWindowEx has returned.
BOOL SaverWindow::OnCreate(HWND, LPCREATESTRUCT) {
  try {
    MakeCanvas();
    return TRUE;
  } catch (const std::exception& e) {
    desk_.Keep(e.what());
  } catch (...) {
    desk_.Keep("unknown error");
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

// Maximised means the whole monitor, taskbar included, not the work area. The system reads
// these values as the primary monitor's and moves and grows them onto the monitor that the
// window is on, so every window gives the primary's rectangle.
void SaverWindow::OnGetMinMaxInfo(HWND, LPMINMAXINFO info) {
  info->ptMaxPosition = POINT{primary_.left, primary_.top};
  info->ptMaxSize = POINT{primary_.Width(), primary_.Height()};
  info->ptMaxTrackSize = POINT{Width(), Height()};
}

// Another program's window taking the activation would take the keys, behind a saver that
// still covers it; another saver window of ours taking it changes nothing.
void SaverWindow::OnActivate(HWND, UINT state, HWND other, BOOL) {
  if (state == WA_INACTIVE) desk_.Deactivated(other);
}

void SaverWindow::OnActivateApp(HWND, BOOL active, DWORD) {
  if (!active) desk_.Deactivated(nullptr);
}

void SaverWindow::OnDisplayChange(HWND, UINT, UINT, UINT) { desk_.DisplayChanged(); }

// Grown or shrunk from outside once it is shown (the sizes it passes through while it is
// being shown are its own): a window manager under Wine does so when the screen changes size,
// which Wine tells no other way. The window stays, with a canvas of the new size, and its saver
// starts again at it; a display change told after it still makes the window again.
void SaverWindow::OnSize(HWND window, UINT state, int width, int height) {
  if (!shown_ || state == SIZE_MINIMIZED || (width == Width() && height == Height())) return;
  RECT now{};
  if (!GetWindowRect(window, &now)) return;
  desk_.Guarded([&](SaverSet&) {
    area_ = Rect{now.left, now.top, now.right, now.bottom};
    MakeCanvas();
    desk_.Resized();
    InvalidateRect(window, nullptr, FALSE);
  });
}

void SaverWindow::OnKeyDown(HWND, UINT vk, BOOL, int, UINT) {
  desk_.Guarded([&](SaverSet& set) { set.KeyDown(*this, static_cast<std::int16_t>(vk), KeyShift()); });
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
  desk_.Guarded([&](SaverSet& set) {
    set.PointerMoved(*this, {x, y, ButtonsHeld(key_flags), MouseShift(key_flags)});
  });
}

void SaverWindow::Pressed(std::int16_t button, int x, int y, UINT key_flags) {
  desk_.Guarded([&](SaverSet& set) { set.ButtonDown(*this, button, MouseShift(key_flags), x, y); });
}

void SaverWindow::Released(std::int16_t button, int x, int y, UINT key_flags) {
  desk_.Guarded([&](SaverSet& set) { set.ButtonUp(*this, button, MouseShift(key_flags), x, y); });
}

void SaverWindow::OnDestroy(HWND) { canvas_.reset(); }

}  // namespace tavik::ui::win32
