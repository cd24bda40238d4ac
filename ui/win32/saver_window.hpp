#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "ui/runtime.hpp"
#include "ui/win32/gdi_canvas.hpp"
#include "ui/monitor_layout.hpp"

namespace tavik::ui::win32 {

class SaverDesk;

// One monitor's saver on Win32: a borderless popup at the monitor's rectangle, with its own
// Runtime, timer and canvas, and the message handlers that turn each message into one Runtime
// call. What ends the saver on any monitor, and what starts them all again, goes to the desk.
class SaverWindow final {
 public:
  static constexpr wchar_t kClassName[] = L"TavikSaver";
  // Registers the window class that every saver window is of, unless it is already.
  static bool RegisterWindowClass(HINSTANCE instance);

  // `place` is this window's monitor, `primary` the primary monitor's rectangle; `pointer` is
  // the thread's one pointer counter, shared by every monitor's saver.
  SaverWindow(HINSTANCE instance, SaverDesk& desk, const Monitor& place, const Rect& primary,
              PointerCounter& pointer);
  ~SaverWindow();
  SaverWindow(const SaverWindow&) = delete;
  SaverWindow& operator=(const SaverWindow&) = delete;

  // Creates the window, hidden; false when it could not be made (the error is with the desk).
  bool Create();
  // Form_Load, then the first frame painted before the window shows, so that it never shows
  // empty. Throws what the saver does not trap.
  void Load();
  // Shows it over its monitor; the primary's takes the foreground and the keyboard.
  void Show();
  // Removes the window, if it is still there. The object stays, for a caller on its stack.
  void Remove() noexcept;
  void RestorePointer() noexcept { runtime_->RestorePointer(); }
  bool Owns(HWND window) const { return window != nullptr && window == window_; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  BOOL OnCreate(HWND window, LPCREATESTRUCT create);
  BOOL OnEraseBkgnd(HWND window, HDC dc);
  void OnPaint(HWND window);
  void OnTimer(HWND window, UINT id);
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

  // A new size from outside (a window manager's, a display's): the saver starts again at it.
  void StartAgain(const Rect& area);

  int Width() const { return place_.area.Width(); }
  int Height() const { return place_.area.Height(); }
  ui::PointerState PointerNow() const;

  // Runs one handler's work unless the desk is ending or starting again; once the saver has
  // unloaded its window, the desk ends every monitor's. An error that the saver did not trap
  // goes to the desk, which ends them all and keeps it for the report.
  template <typename Work>
  void Guarded(Work&& work) noexcept;

  HINSTANCE instance_;
  SaverDesk& desk_;
  Monitor place_;
  Rect primary_;
  HWND window_ = nullptr;
  PointerCounter& pointer_;
  std::unique_ptr<ui::Runtime> runtime_;
  std::unique_ptr<GdiCanvas> canvas_;
  bool loaded_ = false;
  bool shown_ = false;
  bool timer_ = false;
};

}  // namespace tavik::ui::win32
