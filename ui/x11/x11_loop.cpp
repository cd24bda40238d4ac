#include "ui/x11/x11_loop.hpp"

#include <poll.h>

#include <algorithm>
#include <utility>

#include "ui/runtime/clock.hpp"
#include "ui/runtime/input_codes.hpp"
#include "ui/posix/ending_signals.hpp"
#include "ui/posix/session.hpp"
#include "ui/posix/wait.hpp"
#include "ui/paint/sprite_images.hpp"
#include "ui/x11/x_input.hpp"

namespace tavik::ui::x11 {

X11Loop::WindowStage::WindowStage(Display* display, const View& of)
    : view(of),
      canvas(display, of.window, of.area.Width(), of.area.Height(), *of.colours, SpriteImages()) {}

X11Loop::X11Loop(Display* display, X11Host& host, std::string where)
    : display_(display),
      host_(host),
      where_(std::move(where)),
      probe_(XGetXCBConnection(display)),
      watch_(posix::kProbeInterval, posix::kAnswerLimit),
      sight_(display, DefaultRootWindow(display)),
      // The pointer shows over the host's windows once every saver shows it.
      set_([this](bool visible) { host_.SetPointerVisible(visible); }) {}

X11Loop::~X11Loop() {
  stages_.clear();
  if (quiet_) return;  // the connection goes with the program
  LookForAnswer();  // a reply left unasked for is kept for good
  XFlush(display_);
}

std::vector<std::pair<std::string, const Runtime*>> X11Loop::Savers() const {
  return set_.Savers();
}

void X11Loop::Follow() {
  std::vector<std::unique_ptr<WindowStage>> stages;
  std::vector<SaverView> views;
  for (const View& view : host_.Views()) {
    const auto same = std::find_if(stages_.begin(), stages_.end(), [&](const auto& stage) {
      return stage != nullptr && stage->view == view;
    });
    stages.push_back(same != stages_.end() ? std::move(*same)
                                           : std::make_unique<WindowStage>(display_, view));
    views.push_back({view.area, view.name, view.window, stages.back().get()});
  }
  // A saver made again on a new size shows at once; the first ones once the host's windows are
  // mapped. The windows of the views gone are the host's, and stay or go with it.
  const bool shown = host_.Shown();
  const PointerState pointer = shown ? host_.PointerNow() : PointerState{};
  set_.Follow(views, pointer, Now());
  if (shown) set_.Show(pointer, Now());  // a guest's window shows from the start
  stages_ = std::move(stages);
  std::vector<Window> windows;
  for (const auto& stage : stages_) windows.push_back(stage->view.window);
  sight_.Follow(windows);
}

bool X11Loop::Ending() const {
  return host_.Gone() || posix::EndingSignal() != 0 || set_.Ended();
}

int X11Loop::Run() {
  Follow();
  host_.Map();
  while (true) {
    const Runtime::Time now = Now();
    set_.Pause(sight_.Unseen());
    Runtime::Time timeout = set_.Frame(now);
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
  const bool unloaded = set_.Ended();
  // The input that ended one saver ends them all: the pointer comes back before the windows go.
  set_.GiveBack();
  host_.Remove();
  return unloaded || host_.Gone() ? 0 : posix::EndingSignal();
}

void X11Loop::GiveBack() noexcept {
  if (quiet_) return;
  set_.GiveBack();
  stages_.clear();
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
  if (!probe_.Answered()) return;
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
  probe_.Send();  // sent with what the turn drew
  watch_.Sent(now);
}

void X11Loop::Dispatch(const XEvent& event) {
  sight_.Handle(event);
  switch (host_.Handle(event)) {
    case X11Host::Notice::kShown:
      set_.Show(host_.PointerNow(), Now());
      break;
    case X11Host::Notice::kChanged:
      // At once, before the events behind this one, among them the server's move of the pointer
      // onto what is left of the screen.
      Follow();
      Settle();
      break;
    case X11Host::Notice::kNone:
      // A screen of a new size moves the pointer onto what is left of it, whether or not a
      // monitor changed with it, and wherever the pointer was.
      if (event.type == ConfigureNotify && IsRoot(event.xconfigure.window)) Settle();
      break;
  }
  if (const Handler handler = HandlerOf(event.type)) (this->*handler)(event);
}

void X11Loop::Settle() {
  settled_ = host_.PointerNow();
  unsettled_events_ = XQLength(display_) + 1;  // counting this event
}

bool X11Loop::IsRoot(Window window) const {
  for (int screen = 0; screen < ScreenCount(display_); ++screen) {
    if (RootWindow(display_, screen) == window) return true;
  }
  return false;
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
  // The host's other windows are their background.
  if (Stage* stage = set_.Find(e.window)) {
    set_.Exposed(*stage, {e.x, e.y, e.x + e.width, e.y + e.height});
  }
}

Stage* X11Loop::StageAt(Window root, int x_root, int y_root, unsigned int state,
                        PointerState& at) {
  at = host_.PointerAt(root, x_root, y_root, state);
  return set_.Under(at);
}

void X11Loop::OnKeyPress(const XEvent& event) {
  const XKeyEvent& k = event.xkey;
  PointerState at;
  if (Stage* stage = StageAt(k.root, k.x_root, k.y_root, k.state, at)) {
    set_.KeyDown(*stage, static_cast<std::int16_t>(k.keycode), ShiftOf(k.state));
  }
}

void X11Loop::OnButtonPress(const XEvent& event) {
  const XButtonEvent& b = event.xbutton;
  PointerState at;
  if (Stage* stage = StageAt(b.root, b.x_root, b.y_root, b.state, at)) {
    set_.ButtonDown(*stage, ButtonOf(b.button), ShiftOf(b.state), at.x, at.y);
  }
}

void X11Loop::OnButtonRelease(const XEvent& event) {
  const XButtonEvent& b = event.xbutton;
  PointerState at;
  if (Stage* stage = StageAt(b.root, b.x_root, b.y_root, b.state, at)) {
    set_.ButtonUp(*stage, ButtonOf(b.button), ShiftOf(b.state), at.x, at.y);
  }
}

void X11Loop::OnMotion(const XEvent& event) {
  const XMotionEvent& m = event.xmotion;
  PointerState at = host_.PointerAt(m.root, m.x_root, m.y_root, m.state);
  if (unsettled_events_ > 0 && at.x == settled_.x && at.y == settled_.y) return;
  if (Stage* stage = set_.Under(at)) set_.PointerMoved(*stage, at);
}

}  // namespace tavik::ui::x11
