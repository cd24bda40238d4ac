#pragma once

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/posix/answer_watch.hpp"
#include "ui/runtime/runtime.hpp"
#include "ui/savers/saver_set.hpp"
#include "ui/x11/sight.hpp"
#include "ui/x11/window_canvas.hpp"
#include "ui/x11/x11_host.hpp"
#include "ui/x11/x_probe.hpp"

namespace tavik::ui::x11 {

// The one X11 loop, for the full-screen saver and for the guest alike: X events become calls of
// the saver set, one saver for each of the host's views, driven on this one thread until one of
// them is unloaded (the input that ends one ends all), the host's windows are gone, or a signal
// asks the program to end. The set makes, ticks, feeds, pauses and ends the savers; the loop
// keeps each view's canvas, and turns the host's notices and the X input into the set's calls.
// An input goes to the saver of the view under the pointer; a move of the pointer that the
// server makes for a new size of a screen or a new layout of its monitors is no input.
//
// While nobody can see the savers (Sight), the set pauses them, and the loop sleeps but for the
// host's duties and the probe below. Input ends them as ever.
//
// It knows all the while that the server still answers, by a round trip now and then whose
// reply it looks for as it reads its events, and gives the server up once one has waited too
// long. While it
// runs, the start-up watchdog (posix::ArmWatchdog) stays armed and is put off by each answer,
// for the calls of Xlib, the host's among them, that wait for a reply and would wait for ever.
class X11Loop final {
 public:
  // The host must outlive the loop. `where` names the display in the message of a server that
  // stopped answering.
  X11Loop(Display* display, X11Host& host, std::string where);
  ~X11Loop();
  X11Loop(const X11Loop&) = delete;
  X11Loop& operator=(const X11Loop&) = delete;

  // Returns 0 once a saver is unloaded or the host's windows are gone, or the number of the
  // ending signal. Errors the saver does not trap propagate as exceptions, and so does
  // posix::GaveUp, among them for a server that does not answer.
  int Run();

  // Whether the loop gave the server up for not answering: nothing more can be asked of it,
  // nor given back, as a request that waits for its reply would wait for ever.
  bool Quiet() const { return quiet_; }

  // After an exception: the pointer shown, the host's windows gone. Never throws.
  void GiveBack() noexcept;

  // The savers running, with their views' names, in the order of the host's views.
  std::vector<std::pair<std::string, const Runtime*>> Savers() const;

 private:
  // What one view's saver is drawn on: its window, at its size.
  struct WindowStage final : Stage {
    WindowStage(Display* display, const View& of);
    Canvas* Ready() override { return &canvas; }
    View view;
    WindowCanvas canvas;
  };
  using Handler = void (X11Loop::*)(const XEvent& event);

  // The set follows the host's views: a canvas for each view that has none, none for a view gone.
  void Follow();
  bool Ending() const;
  // Sends what was drawn and hands every event that came in to its handler; says whether any came.
  bool DispatchPending();
  void Dispatch(const XEvent& event);
  // The server has a new layout: the moves of the pointer it makes for it, among the events
  // that came in by now, are no input.
  void Settle();
  bool IsRoot(Window window) const;
  static Handler HandlerOf(int type);
  // Sends the probe when it is due; throws posix::GaveUp once one has waited too long.
  void Watch(Runtime::Time now);
  // Notes the probe's answer if it has come.
  void LookForAnswer();

  // The stage of the saver that an input at that position goes to, and the position in its
  // window; null while there is none.
  Stage* StageAt(Window root, int x_root, int y_root, unsigned int state, PointerState& at);
  void OnExpose(const XEvent& event);
  void OnKeyPress(const XEvent& event);
  void OnButtonPress(const XEvent& event);
  void OnButtonRelease(const XEvent& event);
  void OnMotion(const XEvent& event);

  Display* display_;
  X11Host& host_;
  std::string where_;
  // The probe is a request whose reply the loop does not wait for, only looks for as it reads
  // what came in; it goes out with what a turn drew, as Xlib sends its requests before it reads.
  XProbe probe_;
  posix::AnswerWatch watch_;
  bool quiet_ = false;
  Sight sight_;
  std::vector<std::unique_ptr<WindowStage>> stages_;  // the views', in their order
  SaverSet set_;
  // Where the pointer was once the views last changed, and how many of the events that had come
  // in by then are still to be handled: among them, a move to that place is the server's,
  // putting the pointer on a screen that shrank or a monitor that went, and no input.
  PointerState settled_;
  int unsettled_events_ = 0;
};

}  // namespace tavik::ui::x11
