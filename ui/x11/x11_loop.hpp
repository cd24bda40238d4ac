#pragma once

#include <X11/Xlib.h>

#include <optional>

#include "ui/runtime.hpp"
#include "ui/x11/window_canvas.hpp"
#include "ui/x11/screen_colours.hpp"
#include "ui/x11/screen_keeper.hpp"

namespace tavik::ui::x11 {

// The window the saver draws in, chosen once before the loop starts.
struct Target {
  Window window = 0;
  int width = 0;
  int height = 0;
  ScreenColours* colours = nullptr;  // the window takes their pixels
  // The full-screen saver's duties, or none for a guest in a window that someone else owns.
  ScreenKeeper* keeper = nullptr;
};

// The one X11 loop, for the full-screen saver and for the guest alike: X events become calls of
// the runtime, driven on this one thread until the window is unloaded, the window is destroyed
// (a guest's; the keeper gives up on its own), or a signal asks the program to end. A new size
// of the screen, or of a guest's window, starts the saver again at that size: its metrics are
// taken once, at load, and it starts again from its designed layout.
class X11Loop final {
 public:
  X11Loop(Display* display, const Target& target);
  ~X11Loop();
  X11Loop(const X11Loop&) = delete;
  X11Loop& operator=(const X11Loop&) = delete;

  // Returns 0 once the window is unloaded or gone, or the number of the ending signal. Errors
  // the saver does not trap propagate as exceptions, and so does posix::GaveUp.
  int Run();

  // After an exception: the pointer shown, the keeper's windows gone. Never throws.
  void GiveBack() noexcept;

  const Runtime* Saver() const { return saver_ ? &saver_->runtime : nullptr; }

 private:
  // Everything that depends on the window's size.
  struct Sized {
    Sized(Display* display, const Target& target, CountingPointer::VisibilityChanged changed);
    CountingPointer pointer;  // a guest's host owns the real pointer: then the count is only kept
    Runtime runtime;
    WindowCanvas canvas;
  };
  using Handler = void (X11Loop::*)(const XEvent& event);

  void Start();
  void Show();
  bool Ending() const;
  // Sends what was drawn and hands every event that came in to its handler; says whether any came.
  bool DispatchPending();
  void Dispatch(const XEvent& event);
  static Handler HandlerOf(int type);

  PointerState At(Window root, int x_root, int y_root, unsigned int state) const;
  void OnExpose(const XEvent& event);
  void OnConfigure(const XEvent& event);
  void OnDestroy(const XEvent& event);
  void OnKeyPress(const XEvent& event);
  void OnButtonPress(const XEvent& event);
  void OnButtonRelease(const XEvent& event);
  void OnMotion(const XEvent& event);

  Display* display_;
  Target target_;
  std::optional<Sized> saver_;
  bool restart_ = false;
  bool gone_ = false;  // a guest's window was destroyed
};

}  // namespace tavik::ui::x11
