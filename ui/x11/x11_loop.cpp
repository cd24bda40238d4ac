#include "ui/x11/x11_loop.hpp"

#include <poll.h>

#include <algorithm>

#include "ui/clock.hpp"
#include "ui/input_codes.hpp"
#include "ui/posix/ending_signals.hpp"
#include "ui/posix/wait.hpp"
#include "ui/sprite_images.hpp"
#include "ui/x11/x_errors.hpp"

namespace tavik::ui::x11 {

namespace {

std::int16_t ShiftOf(unsigned int state) {
  return ShiftSet((state & ShiftMask) != 0, (state & ControlMask) != 0, (state & Mod1Mask) != 0);
}

// The wheel (4 to 7) and the extra buttons come as presses like any other, with no number.
std::int16_t ButtonOf(unsigned int button) {
  return ButtonSet(button == Button1, button == Button3, button == Button2);
}

}  // namespace

X11Loop::Sized::Sized(Display* display, const Target& target,
                      CountingPointer::VisibilityChanged changed)
    : pointer(0, std::move(changed)),
      runtime(target.width, target.height, pointer),
      canvas(display, target.window, target.width, target.height, *target.colours,
             SpriteImages()) {}

X11Loop::X11Loop(Display* display, const Target& target) : display_(display), target_(target) {}

X11Loop::~X11Loop() {
  saver_.reset();
  XFlush(display_);
}

void X11Loop::Start() {
  restart_ = false;
  saver_.reset();
  CountingPointer::VisibilityChanged changed;
  if (ScreenKeeper* keeper = target_.keeper) {
    changed = [keeper](bool visible) { keeper->SetPointerVisible(visible); };
  }
  saver_.emplace(display_, target_, std::move(changed));
  saver_->runtime.Load();
  // A guest's window is the host's and already where it is going to be; a full screen shows
  // once its window is mapped, and a saver started again on a new size shows at once.
  if (target_.keeper == nullptr || target_.keeper->Shown()) Show();
}

void X11Loop::Show() {
  const ScreenKeeper* keeper = target_.keeper;
  saver_->runtime.Shown(keeper != nullptr ? keeper->PointerNow() : PointerState{}, Now());
}

bool X11Loop::Ending() const {
  return gone_ || saver_->runtime.Unloaded() || posix::EndingSignal() != 0 ||
         (target_.keeper != nullptr && target_.keeper->Destroyed());
}

int X11Loop::Run() {
  Start();
  if (target_.keeper != nullptr) target_.keeper->Map();
  while (true) {
    if (restart_) Start();
    const Runtime::Time now = Now();
    Runtime::Time timeout = saver_->runtime.Frame(saver_->canvas, now);
    if (Ending()) break;
    if (ScreenKeeper* keeper = target_.keeper) {
      keeper->Turn(now);
      // Once the saver ticks, the keeper's duties wait for the next tick, at most a period
      // away: a wake-up of their own, four a second for the cursor alone, costs the saver and
      // the X server about what a tick does. Until then, they set the time.
      if (timeout > kTickPeriod) {
        const Runtime::Time duty = keeper->NextDeadline(now) - Now();
        timeout = std::min(timeout, std::max(duty, Runtime::Time::zero()));
      }
    }
    // What this turn drew goes out with the one look at what came in, as Xlib sends its
    // requests before it reads: a flush of its own reads the connection as well. A turn that
    // took an event turns again at once, as the event may want a frame now.
    const bool took = DispatchPending();
    if (Ending()) break;
    if (!took) posix::WaitFor(ConnectionNumber(display_), POLLIN, timeout);
  }
  if (target_.keeper != nullptr) target_.keeper->CheckKept();
  const bool unloaded = saver_->runtime.Unloaded();
  if (!unloaded) saver_->runtime.RestorePointer();
  if (target_.keeper != nullptr) target_.keeper->Remove();
  return unloaded || gone_ ? 0 : posix::EndingSignal();
}

void X11Loop::GiveBack() noexcept {
  if (saver_) saver_->runtime.RestorePointer();
  saver_.reset();
  if (target_.keeper != nullptr) target_.keeper->Remove();
}

bool X11Loop::DispatchPending() {
  bool took = false;
  while (!Ending() && XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    Dispatch(event);
    took = true;
  }
  if (target_.keeper != nullptr) {
    if (!target_.keeper->Destroyed()) ThrowPendingXError();
  } else if (!gone_) {
    try {
      ThrowPendingXError();
    } catch (...) {
      // A guest's window destroyed before its events reached the guest: the errors of what was
      // sent to it meanwhile no longer matter, and the guest ends as on the window's destruction.
      if (WindowExists(display_, target_.window)) throw;
      gone_ = true;
    }
  }
  return took;
}

void X11Loop::Dispatch(const XEvent& event) {
  if (ScreenKeeper* keeper = target_.keeper) {
    switch (keeper->Handle(event)) {
      case ScreenKeeper::Notice::kShown:
        Show();
        break;
      case ScreenKeeper::Notice::kResized:
        target_.width = keeper->Width();
        target_.height = keeper->Height();
        restart_ = true;
        break;
      case ScreenKeeper::Notice::kNone:
        break;
    }
  }
  if (const Handler handler = HandlerOf(event.type)) (this->*handler)(event);
}

X11Loop::Handler X11Loop::HandlerOf(int type) {
  switch (type) {
    case Expose: return &X11Loop::OnExpose;
    case ConfigureNotify: return &X11Loop::OnConfigure;
    case DestroyNotify: return &X11Loop::OnDestroy;
    case KeyPress: return &X11Loop::OnKeyPress;
    case ButtonPress: return &X11Loop::OnButtonPress;
    case ButtonRelease: return &X11Loop::OnButtonRelease;
    case MotionNotify: return &X11Loop::OnMotion;
    default: return nullptr;  // key releases and everything else have no handler
  }
}

void X11Loop::OnExpose(const XEvent& event) {
  const XExposeEvent& e = event.xexpose;
  if (e.window != target_.window) return;  // the other screens are their background
  saver_->runtime.Exposed({e.x, e.y, e.x + e.width, e.y + e.height});
}

// A guest follows its window's size; the full screen follows the screen's, through its keeper.
void X11Loop::OnConfigure(const XEvent& event) {
  const XConfigureEvent& c = event.xconfigure;
  if (target_.keeper != nullptr || c.window != target_.window) return;
  if (c.width == target_.width && c.height == target_.height) return;
  target_.width = c.width;
  target_.height = c.height;
  restart_ = true;
}

void X11Loop::OnDestroy(const XEvent& event) {
  // What was sent after the window went fails with errors that no longer matter.
  if (target_.keeper == nullptr && event.xdestroywindow.window == target_.window) gone_ = true;
}

// A guest takes no input, and would have no screens beside its window.
PointerState X11Loop::At(Window root, int x_root, int y_root, unsigned int state) const {
  if (target_.keeper != nullptr) return target_.keeper->PointerAt(root, x_root, y_root, state);
  return {x_root, y_root, 0, ShiftOf(state)};
}

void X11Loop::OnKeyPress(const XEvent& event) {
  saver_->runtime.KeyDown(static_cast<std::int16_t>(event.xkey.keycode), ShiftOf(event.xkey.state));
}

void X11Loop::OnButtonPress(const XEvent& event) {
  const XButtonEvent& b = event.xbutton;
  const PointerState at = At(b.root, b.x_root, b.y_root, b.state);
  saver_->runtime.ButtonDown(ButtonOf(b.button), ShiftOf(b.state), at.x, at.y);
}

void X11Loop::OnButtonRelease(const XEvent& event) {
  const XButtonEvent& b = event.xbutton;
  const PointerState at = At(b.root, b.x_root, b.y_root, b.state);
  saver_->runtime.ButtonUp(ButtonOf(b.button), ShiftOf(b.state), at.x, at.y);
}

void X11Loop::OnMotion(const XEvent& event) {
  const XMotionEvent& m = event.xmotion;
  saver_->runtime.PointerMoved(At(m.root, m.x_root, m.y_root, m.state));
}

}  // namespace tavik::ui::x11
