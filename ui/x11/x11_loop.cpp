#include "ui/x11/x11_loop.hpp"

#include <poll.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "ui/clock.hpp"
#include "ui/input_codes.hpp"
#include "ui/posix/ending_signals.hpp"
#include "ui/posix/session.hpp"
#include "ui/posix/wait.hpp"
#include "ui/sprite_images.hpp"
#include "ui/x11/x_input.hpp"

namespace tavik::ui::x11 {

X11Loop::Saver::Saver(Display* display, const View& of,
                      CountingPointer::VisibilityChanged changed)
    : view(of),
      pointer(0, std::move(changed)),
      runtime(of.area.Width(), of.area.Height(), pointer),
      canvas(display, of.window, of.area.Width(), of.area.Height(), *of.colours, SpriteImages()) {}

X11Loop::X11Loop(Display* display, X11Host& host, std::string where)
    : display_(display),
      host_(host),
      where_(std::move(where)),
      connection_(XGetXCBConnection(display)),
      watch_(kProbeInterval, kAnswerLimit),
      sight_(display, DefaultRootWindow(display)) {}

X11Loop::~X11Loop() {
  savers_.clear();
  if (quiet_) return;  // the connection goes with the program
  LookForAnswer();  // a reply left unasked for is kept for good
  XFlush(display_);
}

std::vector<std::pair<std::string, const Runtime*>> X11Loop::Savers() const {
  std::vector<std::pair<std::string, const Runtime*>> savers;
  for (const auto& saver : savers_) savers.emplace_back(saver->view.name, &saver->runtime);
  return savers;
}

void X11Loop::Start() {
  const std::vector<View> views = host_.Views();
  std::vector<std::unique_ptr<Saver>> running = std::move(savers_);
  savers_.clear();
  bool removed = false;
  for (const View& view : views) {
    const auto same = std::find_if(running.begin(), running.end(), [&](const auto& saver) {
      return saver != nullptr && saver->view == view;
    });
    if (same != running.end()) {
      savers_.push_back(std::move(*same));
      continue;
    }
    Saver& saver = *savers_.emplace_back(std::make_unique<Saver>(
        display_, view, [this](bool) { PointerVisibility(); }));
    saver.runtime.Load();
    // A saver started again on a new size shows at once; the first ones once the host's windows
    // are mapped.
    if (host_.Shown()) Show(saver);
  }
  for (auto& saver : running) {
    if (saver == nullptr) continue;
    // Its view is gone, or has a new size: its window is the host's, and stays or goes with it.
    saver.reset();
    removed = true;
  }
  if (removed) PointerVisibility();
  std::vector<Window> windows;
  for (const auto& saver : savers_) windows.push_back(saver->view.window);
  sight_.Follow(windows);
}

void X11Loop::Show(Saver& saver) {
  PointerState at = host_.PointerNow();
  at.x -= saver.view.area.left;
  at.y -= saver.view.area.top;
  saver.runtime.Shown(at, Now());
}

void X11Loop::PointerVisibility() {
  host_.SetPointerVisible(std::all_of(savers_.begin(), savers_.end(), [](const auto& saver) {
    return saver->pointer.Visible();
  }));
}

bool X11Loop::Ending() const {
  return host_.Gone() || posix::EndingSignal() != 0 ||
         std::any_of(savers_.begin(), savers_.end(),
                     [](const auto& saver) { return saver->runtime.Unloaded(); });
}

int X11Loop::Run() {
  Start();
  host_.Map();
  while (true) {
    const Runtime::Time now = Now();
    Runtime::Time timeout = Runtime::Time::max();
    if (!sight_.Unseen()) {
      for (auto& saver : savers_) {
        timeout = std::min(timeout, saver->runtime.Frame(saver->canvas, now));
        if (Ending()) break;
      }
    }
    if (Ending()) break;
    host_.Turn(now);
    sight_.Turn(now);
    Watch(now);
    // Once the savers tick, the host's duties and the probe wait for the next tick, at most a
    // period away: a wake-up of their own, four a second for the cursor alone, costs the saver
    // and the X server about what a tick does. Until then, they set the time.
    if (timeout > kTickPeriod) {
      const Runtime::Time duty = std::min({host_.NextDeadline(now) - Now(), watch_.Wait(now),
                                           sight_.NextDeadline() - Now()});
      timeout = std::min(timeout, std::max(duty, Runtime::Time::zero()));
    }
    // What this turn drew, and the probe, go out with the one look at what came in, as Xlib
    // sends its requests before it reads: a flush of its own reads the connection as well. A
    // turn that took an event turns again at once, as the event may want a frame now.
    const bool took = DispatchPending();
    if (Ending()) break;
    if (!took) posix::WaitFor(ConnectionNumber(display_), POLLIN, timeout);
  }
  host_.Leave();
  bool unloaded = false;
  for (auto& saver : savers_) {
    if (saver->runtime.Unloaded()) unloaded = true;
  }
  // The input that ended one saver ends them all: the pointer comes back before the windows go.
  for (auto& saver : savers_) {
    if (!saver->runtime.Unloaded()) saver->runtime.RestorePointer();
  }
  host_.Remove();
  return unloaded || host_.Gone() ? 0 : posix::EndingSignal();
}

void X11Loop::GiveBack() noexcept {
  if (quiet_) return;
  for (auto& saver : savers_) saver->runtime.RestorePointer();
  savers_.clear();
  host_.Remove();
}

bool X11Loop::DispatchPending() {
  bool took = false;
  while (!Ending() && XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    Dispatch(event);
    if (unsettled_events_ > 0) --unsettled_events_;
    took = true;
  }
  host_.CheckErrors();
  LookForAnswer();
  return took;
}

void X11Loop::LookForAnswer() {
  if (!probe_) return;
  void* reply = nullptr;
  xcb_generic_error_t* error = nullptr;
  if (xcb_poll_for_reply(connection_, *probe_, &reply, &error) == 0) return;
  // An error is an answer too.
  std::free(reply);
  std::free(error);
  probe_.reset();
  watch_.Answered(Now());
  posix::PostponeWatchdog();
}

void X11Loop::Watch(Runtime::Time now) {
  LookForAnswer();
  if (watch_.Overdue(now)) {
    // An answer may have come just as the wait ended, or while the saver itself was stopped:
    // what is there to read is read before the server is given up.
    DispatchPending();
    if (watch_.Overdue(now)) {
      quiet_ = true;
      throw posix::GaveUp(where_ + " does not answer; giving up");
    }
  }
  if (!watch_.ProbeDue(now)) return;
  probe_ = xcb_get_input_focus(connection_).sequence;  // sent with what the turn drew
  watch_.Sent(now);
}

void X11Loop::Dispatch(const XEvent& event) {
  sight_.Handle(event);
  switch (host_.Handle(event)) {
    case X11Host::Notice::kShown:
      for (auto& saver : savers_) Show(*saver);
      break;
    case X11Host::Notice::kChanged:
      // At once, before the events behind this one, among them the server's move of the pointer
      // onto what is left of the screen.
      Start();
      settled_ = host_.PointerNow();
      unsettled_events_ = XQLength(display_) + 1;  // counting this event
      break;
    case X11Host::Notice::kNone:
      break;
  }
  if (const Handler handler = HandlerOf(event.type)) (this->*handler)(event);
}

X11Loop::Handler X11Loop::HandlerOf(int type) {
  switch (type) {
    case Expose: return &X11Loop::OnExpose;
    case KeyPress: return &X11Loop::OnKeyPress;
    case ButtonPress: return &X11Loop::OnButtonPress;
    case ButtonRelease: return &X11Loop::OnButtonRelease;
    case MotionNotify: return &X11Loop::OnMotion;
    default: return nullptr;  // key releases and everything else have no handler
  }
}

void X11Loop::OnExpose(const XEvent& event) {
  const XExposeEvent& e = event.xexpose;
  for (auto& saver : savers_) {
    // The host's other windows are their background.
    if (saver->view.window == e.window) saver->runtime.Exposed({e.x, e.y, e.x + e.width, e.y + e.height});
  }
}

X11Loop::Saver& X11Loop::SaverAt(PointerState& at) {
  Saver* chosen = savers_.front().get();
  for (auto& saver : savers_) {
    const Rect& area = saver->view.area;
    if (at.x >= area.left && at.x < area.right && at.y >= area.top && at.y < area.bottom) {
      chosen = saver.get();
      break;
    }
  }
  at.x -= chosen->view.area.left;
  at.y -= chosen->view.area.top;
  return *chosen;
}

void X11Loop::OnKeyPress(const XEvent& event) {
  const XKeyEvent& k = event.xkey;
  PointerState at = host_.PointerAt(k.root, k.x_root, k.y_root, k.state);
  SaverAt(at).runtime.KeyDown(static_cast<std::int16_t>(k.keycode), ShiftOf(k.state));
}

void X11Loop::OnButtonPress(const XEvent& event) {
  const XButtonEvent& b = event.xbutton;
  PointerState at = host_.PointerAt(b.root, b.x_root, b.y_root, b.state);
  SaverAt(at).runtime.ButtonDown(ButtonOf(b.button), ShiftOf(b.state), at.x, at.y);
}

void X11Loop::OnButtonRelease(const XEvent& event) {
  const XButtonEvent& b = event.xbutton;
  PointerState at = host_.PointerAt(b.root, b.x_root, b.y_root, b.state);
  SaverAt(at).runtime.ButtonUp(ButtonOf(b.button), ShiftOf(b.state), at.x, at.y);
}

void X11Loop::OnMotion(const XEvent& event) {
  const XMotionEvent& m = event.xmotion;
  PointerState at = host_.PointerAt(m.root, m.x_root, m.y_root, m.state);
  if (unsettled_events_ > 0 && at.x == settled_.x && at.y == settled_.y) return;
  SaverAt(at).runtime.PointerMoved(at);
}

}  // namespace tavik::ui::x11
