#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <vector>

#include "input/counting_pointer.hpp"
#include "ui/runtime.hpp"
#include "ui/x11/window_canvas.hpp"
#include "ui/x11/x11_host.hpp"

namespace tavik::ui::x11 {

// The one X11 loop, for the full-screen saver and for the guest alike: X events become calls of
// the runtimes, one for each of the host's views, driven on this one thread until one of them is
// unloaded, the host's windows are gone, or a signal asks the program to end. A view that is new
// or of a new size gets a saver of its own, started from its designed layout: a saver's metrics
// are taken once, at load.
class X11Loop final {
 public:
  // The host must outlive the loop.
  X11Loop(Display* display, X11Host& host);
  ~X11Loop();
  X11Loop(const X11Loop&) = delete;
  X11Loop& operator=(const X11Loop&) = delete;

  // Returns 0 once a saver is unloaded or the host's windows are gone, or the number of the
  // ending signal. Errors the saver does not trap propagate as exceptions, and so does
  // posix::GaveUp.
  int Run();

  // After an exception: the pointer shown, the host's windows gone. Never throws.
  void GiveBack() noexcept;

  // The savers running, in the order of the host's views.
  std::vector<const Runtime*> Savers() const;

 private:
  // Everything of one view.
  struct Saver {
    Saver(Display* display, const View& of, CountingPointer::VisibilityChanged changed);
    View view;
    CountingPointer pointer;
    Runtime runtime;
    WindowCanvas canvas;
  };
  using Handler = void (X11Loop::*)(const XEvent& event);

  // Makes the savers of the host's views that have none, and removes those of views gone.
  void Start();
  void Show(Saver& saver);
  // The pointer shows over the host's windows once every saver shows it.
  void PointerVisibility();
  bool Ending() const;
  // Sends what was drawn and hands every event that came in to its handler; says whether any came.
  bool DispatchPending();
  void Dispatch(const XEvent& event);
  static Handler HandlerOf(int type);

  // The saver that an input at that position goes to, and the position in its window.
  Saver& SaverAt(PointerState& at);
  void OnExpose(const XEvent& event);
  void OnKeyPress(const XEvent& event);
  void OnButtonPress(const XEvent& event);
  void OnButtonRelease(const XEvent& event);
  void OnMotion(const XEvent& event);

  Display* display_;
  X11Host& host_;
  std::vector<std::unique_ptr<Saver>> savers_;
  bool changed_ = false;  // the host's views changed
};

}  // namespace tavik::ui::x11
