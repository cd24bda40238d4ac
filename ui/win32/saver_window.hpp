#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "ui/runtime/runtime.hpp"
#include "ui/savers/saver_set.hpp"
#include "ui/win32/gdi_canvas.hpp"
#include "ui/savers/monitor_layout.hpp"

namespace tavik::ui::win32 {

class SaverDesk;

// One monitor's window on Win32, the stage of its saver in the desk's set: a borderless popup at
// the monitor's rectangle with its canvas, and the message handlers that turn each message into
// one call of the desk. The saver itself, what ends it on any monitor and what starts it again,
// are the desk's.
class SaverWindow final : public Stage {
 public:
  static constexpr wchar_t kClassName[] = L"TavikSaver";
  // Registers the window class that every saver window is of, unless it is already.
  static bool RegisterWindowClass(HINSTANCE instance);

  // `place` is this window's monitor, `primary` the primary monitor's rectangle.
  SaverWindow(HINSTANCE instance, SaverDesk& desk, const Monitor& place, const Rect& primary);
  ~SaverWindow() override;
  SaverWindow(const SaverWindow&) = delete;
  SaverWindow& operator=(const SaverWindow&) = delete;

  // Creates the window, hidden; false when it could not be made (the error is with the desk).
  bool Create();
  // Shows it over its monitor; the primary's takes the foreground and the keyboard. Its saver
  // has painted its first frame by then, so that it never shows empty.
  void Show();
  // Removes the window, if it is still there. The object stays, for a caller on its stack.
  void Remove() noexcept;
  bool Owns(HWND window) const { return window != nullptr && window == window_; }
  // The monitor that the window was made for.
  const Monitor& Place() const { return place_; }
  // Where the window stands now on the virtual screen: its monitor's rectangle, until the
  // system sizes it from outside.
  const Rect& Area() const { return area_; }

  Canvas* Ready() override { return canvas_.get(); }

  // Where the pointer is on the virtual screen, with the buttons and modifiers held.
  static PointerState PointerNow();

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  BOOL OnCreate(HWND window, LPCREATESTRUCT create);
  BOOL OnEraseBkgnd(HWND window, HDC dc);
  void OnPaint(HWND window);
  void OnGetMinMaxInfo(HWND window, LPMINMAXINFO info);
  void OnActivate(HWND window, UINT state, HWND other, BOOL minimized);
  void OnActivateApp(HWND window, BOOL active, DWORD thread);
  void OnDisplayChange(HWND window, UINT bits, UINT width, UINT height);
  void OnSize(HWND window, UINT state, int width, int height);
  void OnKeyDown(HWND window, UINT vk, BOOL down, int repeat, UINT flags);
  void OnLButtonDown(HWND window, BOOL double_click, int x, int y, UINT key_flags);
  void OnRButtonDown(HWND window, BOOL double_click, int x, int y, UINT key_flags);
  void OnMButtonDown(HWND window, BOOL double_click, int x, int y, UINT key_flags);
  void OnLButtonUp(HWND window, int x, int y, UINT key_flags);
  void OnRButtonUp(HWND window, int x, int y, UINT key_flags);
  void OnMButtonUp(HWND window, int x, int y, UINT key_flags);
  void OnMouseMove(HWND window, int x, int y, UINT key_flags);
  void OnDestroy(HWND window);

  void Pressed(std::int16_t button, int x, int y, UINT key_flags);
  void Released(std::int16_t button, int x, int y, UINT key_flags);

  int Width() const { return area_.Width(); }
  int Height() const { return area_.Height(); }
  void MakeCanvas();

  HINSTANCE instance_;
  SaverDesk& desk_;
  Monitor place_;
  Rect area_;
  Rect primary_;
  HWND window_ = nullptr;
  std::unique_ptr<GdiCanvas> canvas_;
  bool shown_ = false;
};

}  // namespace tavik::ui::win32
