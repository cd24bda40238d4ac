#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ui/runtime.hpp"
#include "ui/win32/gdi_canvas.hpp"
#include "ui/win32/user_pointer.hpp"

namespace tavik::ui::win32 {

// The saver's window on Win32: a borderless popup over the primary screen, its timer, its
// canvas, and the message handlers that turn each message into one Runtime call.
class SaverWindow final {
 public:
  explicit SaverWindow(HINSTANCE instance);
  ~SaverWindow();
  SaverWindow(const SaverWindow&) = delete;
  SaverWindow& operator=(const SaverWindow&) = delete;

  // Creates the window, runs the saver until its window is gone and returns the exit code:
  // 0 when the saver ended, 1 after an error that it did not trap, which has been reported.
  int Run();

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  BOOL OnCreate(HWND window, LPCREATESTRUCT create);
  BOOL OnEraseBkgnd(HWND window, HDC dc);
  void OnPaint(HWND window);
  void OnTimer(HWND window, UINT id);
  void OnGetMinMaxInfo(HWND window, LPMINMAXINFO info);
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
  // The steps of Run.
  bool RegisterWindowClass();
  bool CreateSaverWindow();
  static void PumpMessages();

  int Width() const { return screen_.right - screen_.left; }
  int Height() const { return screen_.bottom - screen_.top; }
  void Show();
  ui::PointerState PointerNow() const;

  // Runs one handler's work and removes the window once the saver has unloaded it; an error
  // that the saver did not trap ends the program: pointer shown, window removed, and the error
  // kept for the report once the message loop is over.
  template <typename Work>
  void Guarded(Work&& work) noexcept;
  void Fail(const char* message) noexcept;
  // Keeps the first error's text for the report.
  void Keep(const char* message) noexcept;

  HINSTANCE instance_;
  HWND window_ = nullptr;
  RECT screen_;
  UserPointer pointer_;
  ui::Runtime runtime_;
  std::unique_ptr<GdiCanvas> canvas_;
  bool timer_ = false;
  std::optional<std::string> error_;
};

}  // namespace tavik::ui::win32
