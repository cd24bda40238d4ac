#include "ui/x11/x11_backend.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <string>

#include "ui/clock.hpp"
#include "ui/design.hpp"
#include "ui/input_codes.hpp"
#include "ui/sprite_images.hpp"
#include "ui/posix/ending_signals.hpp"
#include "ui/posix/wait.hpp"
#include "ui/x11/x_errors.hpp"

namespace tavik::ui::x11 {

namespace {

using namespace std::chrono_literals;

// A grab can be refused while another client (a menu, a window manager's key binding) holds
// one; it usually lets go within moments, so the saver asks often for a second, and from then
// on a few times a second for as long as it runs. It also asks at once whenever the server
// says that a grab of another client has ended.
constexpr int kQuickGrabAttempts = 40;
constexpr Runtime::Time kQuickGrabRetry = 25ms;
constexpr Runtime::Time kGrabRetry = 250ms;
// Holding neither grab, the saver may be covering the screen with no input able to end it.
constexpr Runtime::Time kGiveUpWithoutGrabs = 5s;
// How often the saver undoes, at the most, what other clients did to its windows or the focus:
// at once the first time, and never in a tight loop against a client that does it again.
constexpr Runtime::Time kRepairInterval = 250ms;

constexpr long kInputMask = KeyPressMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
constexpr long kWindowMask = kInputMask | ExposureMask | StructureNotifyMask |
                             VisibilityChangeMask | FocusChangeMask | EnterWindowMask;
constexpr unsigned int kPointerGrabMask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;

std::int16_t ShiftOf(unsigned int state) {
  return ShiftSet((state & ShiftMask) != 0, (state & ControlMask) != 0, (state & Mod1Mask) != 0);
}

std::int16_t ButtonsHeld(unsigned int state) {
  return ButtonSet((state & Button1Mask) != 0, (state & Button3Mask) != 0,
                   (state & Button2Mask) != 0);
}

// The wheel (4 to 7) and the extra buttons come as presses like any other, with no number.
std::int16_t ButtonOf(unsigned int button) {
  return ButtonSet(button == Button1, button == Button3, button == Button2);
}

}  // namespace

X11Backend::X11Backend(Display* display)
    : display_(display),
      pointer_(0, [this](bool visible) { SetPointerVisible(visible); }),
      runtime_(DisplayWidth(display, DefaultScreen(display)),
               DisplayHeight(display, DefaultScreen(display)), pointer_) {
  // The default screen first, then the others in their order; on the runtime's horizontal
  // axis the screens stand side by side in screen order.
  const int main_screen = DefaultScreen(display_);
  const int screens = ScreenCount(display_);
  int left = 0;
  for (int s = 0; s < main_screen; ++s) left -= DisplayWidth(display_, s);
  covers_.resize(static_cast<std::size_t>(screens));
  for (int s = 0, x = left; s < screens; x += DisplayWidth(display_, s), ++s) {
    Cover& cover = covers_[static_cast<std::size_t>(s == main_screen ? 0 : s < main_screen ? s + 1 : s)];
    cover.screen = s;
    cover.root = RootWindow(display_, s);
    cover.width = DisplayWidth(display_, s);
    cover.height = DisplayHeight(display_, s);
    cover.x_offset = x;
  }

  for (Cover& cover : covers_) {
    cover.colours = std::make_unique<ScreenColours>(display_, cover.screen);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = cover.colours->Pixel(kNavy);
    attributes.border_pixel = attributes.background_pixel;
    attributes.colormap = cover.colours->colormap();
    attributes.event_mask = kWindowMask;
    cover.window = OwnedWindow(
        display_, XCreateWindow(display_, cover.root, 0, 0, static_cast<unsigned int>(cover.width),
                                static_cast<unsigned int>(cover.height), 0, cover.colours->depth(),
                                InputOutput, cover.colours->visual(),
                                CWOverrideRedirect | CWBackPixel | CWBorderPixel | CWColormap |
                                    CWEventMask,
                                &attributes));
    char title[] = "Form1";
    XStoreName(display_, cover.window.Get(), title);
    XChangeProperty(display_, cover.window.Get(), XInternAtom(display_, "_NET_WM_NAME", False),
                    XInternAtom(display_, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title), 5);
    char name[] = "tavik";
    char app_class[] = "Tavik";
    XClassHint hint{name, app_class};
    XSetClassHint(display_, cover.window.Get(), &hint);
    // A screen resized (RandR) is followed: the window keeps covering all of it.
    XSelectInput(display_, cover.root, StructureNotifyMask);
  }

  // The pointer is hidden by giving the windows an empty cursor: the server shows the usual one
  // again as soon as they are gone, however the program ends. A cursor serves every screen.
  const char empty[1] = {0};
  const OwnedPixmap bits(display_, XCreateBitmapFromData(display_, Main(), empty, 1, 1));
  XColor black{};
  blank_cursor_ = OwnedCursor(
      display_, XCreatePixmapCursor(display_, bits.Get(), bits.Get(), &black, &black, 0, 0));
}

X11Backend::~X11Backend() {
  RemoveWindows();
  blank_cursor_.Reset();
  for (const Cover& cover : covers_) XSelectInput(display_, cover.root, NoEventMask);
  XFlush(display_);
}

Window X11Backend::Main() const { return covers_.front().window.Get(); }

void X11Backend::RemoveWindows() {
  if (keyboard_grabbed_) XUngrabKeyboard(display_, CurrentTime);
  if (pointer_grabbed_) XUngrabPointer(display_, CurrentTime);
  keyboard_grabbed_ = pointer_grabbed_ = false;
  canvas_.reset();
  for (Cover& cover : covers_) cover.window.Reset();
  XFlush(display_);
}

void X11Backend::GiveBack() noexcept {
  runtime_.RestorePointer();
  RemoveWindows();
}

void X11Backend::SetPointerVisible(bool visible) {
  for (const Cover& cover : covers_) {
    if (cover.window) XDefineCursor(display_, cover.window.Get(), visible ? None : blank_cursor_.Get());
  }
}

bool X11Backend::Ending() const {
  return runtime_.Unloaded() || posix::EndingSignal() != 0 || destroyed_;
}

int X11Backend::Run() {
  runtime_.Load();
  Cover& main = covers_.front();
  canvas_.emplace(display_, main.window.Get(), main.width, main.height, *main.colours,
                  SpriteImages());
  for (const Cover& cover : covers_) XMapRaised(display_, cover.window.Get());
  XFlush(display_);

  while (!Ending()) {
    DispatchPending();
    if (Ending()) break;
    const Runtime::Time now = Now();
    Runtime::Time timeout = runtime_.Frame(*canvas_, now);
    if (Ending()) break;
    if (shown_) {
      if (now >= next_grab_) TryGrabs(now);
      CheckGrabsHeld(now);
    }
    Repair(now);
    XFlush(display_);
    if (XEventsQueued(display_, QueuedAlready) > 0) continue;
    timeout = std::min(timeout, std::max(NextDeadline(now) - Now(), Runtime::Time::zero()));
    Wait(timeout);
  }
  if (destroyed_) throw GaveUp("another client destroyed the saver's window");
  if (!runtime_.Unloaded()) runtime_.RestorePointer();
  RemoveWindows();
  return runtime_.Unloaded() ? 0 : posix::EndingSignal();
}

// The earliest time that something other than an event or a tick needs the loop.
Runtime::Time X11Backend::NextDeadline(Runtime::Time now) const {
  Runtime::Time next = Runtime::Time::max();
  if (shown_ && !(keyboard_grabbed_ && pointer_grabbed_)) {
    next = std::min({next, next_grab_, grab_held_at_ + kGiveUpWithoutGrabs});
  }
  if (repair_wanted_) next = std::min(next, next_repair_);
  if (focus_wanted_) next = std::min(next, next_focus_);
  return std::max(next, now);
}

void X11Backend::DispatchPending() {
  while (!Ending() && XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    Dispatch(event);
  }
  if (!destroyed_) ThrowPendingXError();
}

void X11Backend::Wait(Runtime::Time timeout) {
  posix::WaitFor(ConnectionNumber(display_), POLLIN, timeout);
}

X11Backend::Cover* X11Backend::CoverOf(Window window) {
  for (Cover& cover : covers_) {
    if (cover.window.Get() == window) return &cover;
  }
  return nullptr;
}

// Positions on the default screen are its window's pixels; on another screen they lie beside
// it, so that a pointer moved there, or first seen there and moved, is a movement like any other.
PointerState X11Backend::PointerAt(Window root, int x_root, int y_root, unsigned int state) const {
  int x = x_root;
  for (const Cover& cover : covers_) {
    if (cover.root == root) x += cover.x_offset;
  }
  return {x, y_root, ButtonsHeld(state), ShiftOf(state)};
}

void X11Backend::Dispatch(const XEvent& event) {
  const Window main = Main();
  switch (event.type) {
    case MapNotify:
      if (Cover* cover = CoverOf(event.xmap.window)) {
        cover->mapped = true;
        if (cover->window.Get() != main) break;
        if (!shown_) {
          Shown();
        } else {
          // Mapped again after another client unmapped it: the grabs went with the unmap.
          TryGrabs(Now());
          TakeFocus();
        }
      }
      break;
    case UnmapNotify:
      if (Cover* cover = CoverOf(event.xunmap.window)) {
        cover->mapped = false;
        repair_wanted_ = true;
        if (cover->window.Get() == main) keyboard_grabbed_ = pointer_grabbed_ = false;
      }
      break;
    case DestroyNotify:
      if (CoverOf(event.xdestroywindow.window) != nullptr) destroyed_ = true;
      break;
    case ConfigureNotify:
      if (Cover* cover = CoverOf(event.xconfigure.window)) {
        const XConfigureEvent& c = event.xconfigure;
        if (c.x != 0 || c.y != 0 || c.width != cover->width || c.height != cover->height) {
          cover->misplaced = repair_wanted_ = true;
        }
      } else {
        for (Cover& screen : covers_) {
          const XConfigureEvent& c = event.xconfigure;
          if (screen.root != c.window || (c.width == screen.width && c.height == screen.height)) {
            continue;
          }
          screen.width = c.width;
          screen.height = c.height;
          screen.misplaced = repair_wanted_ = true;
        }
      }
      break;
    case VisibilityNotify:
      // Something came over a window: it goes back on top, in the next repair.
      if (Cover* cover = CoverOf(event.xvisibility.window)) {
        cover->obscured = event.xvisibility.state != VisibilityUnobscured;
        if (cover->obscured) repair_wanted_ = true;
      }
      break;
    case FocusIn:
      // Another client's keyboard grab has ended.
      if (event.xfocus.mode == NotifyUngrab) TryGrabs(Now());
      break;
    case FocusOut:
      // The focus went elsewhere (not a grab of another client taking the keys for a while):
      // without a grab of its own, the saver takes it back, so that nothing typed at the
      // covered screen reaches a hidden window.
      if (event.xfocus.window == main && event.xfocus.mode != NotifyGrab &&
          event.xfocus.detail != NotifyInferior && event.xfocus.detail != NotifyPointer &&
          !keyboard_grabbed_ && shown_) {
        focus_wanted_ = true;
      }
      break;
    case EnterNotify:
      // Another client's pointer grab has ended.
      if (event.xcrossing.mode == NotifyUngrab) TryGrabs(Now());
      break;
    case Expose:
      if (event.xexpose.window != main) break;  // the other screens are their background
      runtime_.Exposed({event.xexpose.x, event.xexpose.y, event.xexpose.x + event.xexpose.width,
                        event.xexpose.y + event.xexpose.height});
      break;
    case KeyPress:
      runtime_.KeyDown(static_cast<std::int16_t>(event.xkey.keycode), ShiftOf(event.xkey.state));
      break;
    case ButtonPress: {
      const XButtonEvent& b = event.xbutton;
      const PointerState at = PointerAt(b.root, b.x_root, b.y_root, b.state);
      runtime_.ButtonDown(ButtonOf(b.button), ShiftOf(b.state), at.x, at.y);
      break;
    }
    case ButtonRelease: {
      const XButtonEvent& b = event.xbutton;
      const PointerState at = PointerAt(b.root, b.x_root, b.y_root, b.state);
      runtime_.ButtonUp(ButtonOf(b.button), ShiftOf(b.state), at.x, at.y);
      break;
    }
    case MotionNotify: {
      const XMotionEvent& m = event.xmotion;
      runtime_.PointerMoved(PointerAt(m.root, m.x_root, m.y_root, m.state));
      break;
    }
    default:
      break;  // key releases and everything else have no handler
  }
}

void X11Backend::Shown() {
  shown_ = true;
  const Runtime::Time now = Now();
  grab_held_at_ = now;
  // Keys reach the window even when no grab can be had.
  TakeFocus();
  TryGrabs(now);
  Window root = 0;
  Window child = 0;
  int root_x = 0;
  int root_y = 0;
  int x = 0;
  int y = 0;
  unsigned int state = 0;
  PointerState pointer{};
  if (XQueryPointer(display_, Main(), &root, &child, &root_x, &root_y, &x, &y, &state) ||
      root != 0) {
    pointer = PointerAt(root, root_x, root_y, state);
  }
  runtime_.Shown(pointer, now);
}

void X11Backend::TakeFocus() {
  focus_wanted_ = false;
  next_focus_ = Now() + kRepairInterval;
  if (covers_.front().mapped) XSetInputFocus(display_, Main(), RevertToParent, CurrentTime);
}

void X11Backend::TryGrabs(Runtime::Time now) {
  if (keyboard_grabbed_ && pointer_grabbed_) return;
  if (!covers_.front().mapped) return;  // a window that is not viewable cannot be grabbed for
  ++grab_attempts_;
  if (!keyboard_grabbed_) {
    keyboard_grabbed_ = XGrabKeyboard(display_, Main(), False, GrabModeAsync, GrabModeAsync,
                                      CurrentTime) == GrabSuccess;
  }
  if (!pointer_grabbed_) {
    pointer_grabbed_ = XGrabPointer(display_, Main(), False, kPointerGrabMask, GrabModeAsync,
                                    GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
  }
  next_grab_ = now + (grab_attempts_ < kQuickGrabAttempts ? kQuickGrabRetry : kGrabRetry);
}

void X11Backend::CheckGrabsHeld(Runtime::Time now) {
  if (keyboard_grabbed_ || pointer_grabbed_) {
    grab_held_at_ = now;
  } else if (now - grab_held_at_ >= kGiveUpWithoutGrabs) {
    throw GaveUp("another client has held the keyboard and the pointer for 5 s; "
                 "giving the screen back");
  }
}

// Undoes what other clients did to the windows: maps them again, puts them back on top and
// over the whole screen, and takes the focus back; at most once each kRepairInterval.
void X11Backend::Repair(Runtime::Time now) {
  if (focus_wanted_ && now >= next_focus_ && !keyboard_grabbed_) TakeFocus();
  if (!repair_wanted_ || now < next_repair_) return;
  repair_wanted_ = false;
  next_repair_ = now + kRepairInterval;
  for (Cover& cover : covers_) {
    if (cover.misplaced) {
      XMoveResizeWindow(display_, cover.window.Get(), 0, 0, static_cast<unsigned int>(cover.width),
                        static_cast<unsigned int>(cover.height));
      cover.misplaced = false;
    }
    if (!cover.mapped) {
      XMapRaised(display_, cover.window.Get());
    } else if (cover.obscured) {
      XRaiseWindow(display_, cover.window.Get());
    }
  }
}

}  // namespace tavik::ui::x11
