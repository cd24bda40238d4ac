#include "ui/x11/x11_backend.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "ui/design.hpp"
#include "ui/x11/x_errors.hpp"

namespace tavik::ui::x11 {

namespace {

// A grab can be refused while another client (a menu, a window manager's key binding) holds
// one; it usually lets go within moments, so the saver asks again for a second before making
// do with whatever input reaches its window.
constexpr int kGrabAttempts = 40;
constexpr std::chrono::milliseconds kGrabRetry{25};

constexpr long kInputMask = KeyPressMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
constexpr unsigned int kPointerGrabMask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;

volatile std::sig_atomic_t g_signal = 0;
int g_wake_fd = -1;  // write end of the pipe that wakes the loop
int g_wait_fd = -1;  // its read end

void OnSignal(int number) {
  if (g_signal == 0) g_signal = number;
  const char byte = 0;
  const int saved = errno;
  [[maybe_unused]] const auto ignored = write(g_wake_fd, &byte, 1);
  errno = saved;
}

// The Shift argument of the key and mouse handlers: 1 Shift, 2 Ctrl, 4 Alt.
std::int16_t ShiftOf(unsigned int state) {
  return static_cast<std::int16_t>(((state & ShiftMask) != 0 ? 1 : 0) |
                                   ((state & ControlMask) != 0 ? 2 : 0) |
                                   ((state & Mod1Mask) != 0 ? 4 : 0));
}

// The Button argument: 1 left, 2 right, 4 middle; as a set for movements, one for presses.
std::int16_t ButtonsHeld(unsigned int state) {
  return static_cast<std::int16_t>(((state & Button1Mask) != 0 ? 1 : 0) |
                                   ((state & Button3Mask) != 0 ? 2 : 0) |
                                   ((state & Button2Mask) != 0 ? 4 : 0));
}

std::int16_t ButtonOf(unsigned int button) {
  switch (button) {
    case Button1: return 1;
    case Button3: return 2;
    case Button2: return 4;
    // The wheel (4 to 7) and extra buttons: a press the handler sees like any other.
    default: return 0;
  }
}

}  // namespace

void X11Backend::InstallSignalHandlers() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
  }
  g_wait_fd = fds[0];
  g_wake_fd = fds[1];
  struct sigaction action{};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int number : {SIGTERM, SIGINT, SIGHUP}) sigaction(number, &action, nullptr);
  // A display that goes away must surface as Xlib's I/O error, not kill the program unseen.
  signal(SIGPIPE, SIG_IGN);
}

X11Backend::X11Backend(Display* display)
    : display_(display),
      width_(DisplayWidth(display, DefaultScreen(display))),
      height_(DisplayHeight(display, DefaultScreen(display))),
      pointer_(0, [this](bool visible) { SetPointerVisible(visible); }) {
  const int screen = DefaultScreen(display_);
  const TrueColour colour(DefaultVisual(display_, screen));
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = colour.Pixel(kNavy);
  attributes.event_mask = kInputMask | ExposureMask | StructureNotifyMask | VisibilityChangeMask;
  window_ = XCreateWindow(display_, RootWindow(display_, screen), 0, 0,
                          static_cast<unsigned int>(width_), static_cast<unsigned int>(height_), 0,
                          CopyFromParent, InputOutput, CopyFromParent,
                          CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);

  char title[] = "Form1";
  XStoreName(display_, window_, title);
  XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_NAME", False),
                  XInternAtom(display_, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title), 5);
  char name[] = "tavik";
  char app_class[] = "Tavik";
  XClassHint hint{name, app_class};
  XSetClassHint(display_, window_, &hint);

  // The pointer is hidden by giving the window an empty cursor: the server shows the usual one
  // again as soon as the window is gone, however the program ends.
  const char empty[1] = {0};
  const Pixmap bits = XCreateBitmapFromData(display_, window_, empty, 1, 1);
  XColor black{};
  blank_cursor_ = XCreatePixmapCursor(display_, bits, bits, &black, &black, 0, 0);
  XFreePixmap(display_, bits);
}

X11Backend::~X11Backend() {
  canvas_.reset();
  if (!unloaded_) Unload();
  XFreeCursor(display_, blank_cursor_);
  XFlush(display_);
}

void X11Backend::Unload() {
  if (unloaded_) return;
  unloaded_ = true;
  if (keyboard_grabbed_) XUngrabKeyboard(display_, CurrentTime);
  if (pointer_grabbed_) XUngrabPointer(display_, CurrentTime);
  XDestroyWindow(display_, window_);
  XFlush(display_);
}

void X11Backend::SetPointerVisible(bool visible) {
  if (unloaded_) return;
  XDefineCursor(display_, window_, visible ? None : blank_cursor_);
}

TickSchedule::Time X11Backend::Now() {
  return std::chrono::duration_cast<TickSchedule::Time>(Clock::now().time_since_epoch());
}

int X11Backend::Run(Runtime& runtime) {
  runtime.Start();
  if (runtime.Unloaded()) return 0;
  canvas_.emplace(display_, window_, width_, height_, Runtime::Images());
  XMapRaised(display_, window_);
  XFlush(display_);

  while (!unloaded_ && g_signal == 0) {
    while (!unloaded_ && g_signal == 0 && XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      Dispatch(runtime, event);
    }
    ThrowPendingXError();
    if (unloaded_ || g_signal != 0) break;

    const TickSchedule::Time now = Now();
    if (schedule_.Due(now)) {
      runtime.Tick();
      schedule_.Delivered(now);
      ++ticks_;
      if (unloaded_) break;
    }
    if (shown_) runtime.Sprites().Paint(*canvas_);
    if (shown_ && now >= next_grab_) TryGrabs();
    XFlush(display_);
    if (XEventsQueued(display_, QueuedAlready) > 0) continue;

    TickSchedule::Time timeout = TickSchedule::Time::max();
    if (schedule_.Started()) timeout = schedule_.Wait(Now());
    if (shown_ && grab_attempts_ < kGrabAttempts && !(keyboard_grabbed_ && pointer_grabbed_)) {
      timeout = std::min(timeout, std::max(next_grab_ - Now(), TickSchedule::Time::zero()));
    }
    Wait(timeout);
  }
  return unloaded_ ? 0 : static_cast<int>(g_signal);
}

void X11Backend::Wait(TickSchedule::Time timeout) {
  pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {g_wait_fd, POLLIN, 0}};
  timespec limit{};
  timespec* limit_ptr = nullptr;
  if (timeout != TickSchedule::Time::max()) {
    limit.tv_sec = static_cast<time_t>(timeout.count() / 1'000'000'000);
    limit.tv_nsec = static_cast<long>(timeout.count() % 1'000'000'000);
    limit_ptr = &limit;
  }
  if (ppoll(fds, g_wait_fd >= 0 ? 2 : 1, limit_ptr, nullptr) < 0 && errno != EINTR) {
    throw std::runtime_error(std::string("cannot wait for events: ") + std::strerror(errno));
  }
}

void X11Backend::Dispatch(Runtime& runtime, XEvent& event) {
  switch (event.type) {
    case MapNotify:
      if (event.xmap.window == window_ && !shown_) Shown(runtime);
      break;
    case Expose:
      runtime.Sprites().Invalidate({event.xexpose.x, event.xexpose.y,
                                    event.xexpose.x + event.xexpose.width,
                                    event.xexpose.y + event.xexpose.height});
      break;
    case VisibilityNotify:
      // Something came over the saver: it goes back on top.
      if (event.xvisibility.state != VisibilityUnobscured) XRaiseWindow(display_, window_);
      break;
    case KeyPress:
      runtime.KeyDown(static_cast<std::int16_t>(event.xkey.keycode), ShiftOf(event.xkey.state));
      break;
    case ButtonPress:
      runtime.ButtonDown(ButtonOf(event.xbutton.button), ShiftOf(event.xbutton.state),
                         event.xbutton.x, event.xbutton.y);
      break;
    case ButtonRelease:
      runtime.ButtonUp(ButtonOf(event.xbutton.button), ShiftOf(event.xbutton.state),
                       event.xbutton.x, event.xbutton.y);
      break;
    case MotionNotify:
      runtime.PointerMoved(ButtonsHeld(event.xmotion.state), ShiftOf(event.xmotion.state),
                           event.xmotion.x, event.xmotion.y);
      break;
    default:
      break;  // key releases and everything else have no handler
  }
}

double X11Backend::SecondsShown() const {
  if (!shown_) return 0.0;
  return std::chrono::duration<double>(Now() - shown_at_).count();
}

void X11Backend::Shown(Runtime& runtime) {
  shown_ = true;
  shown_at_ = Now();
  runtime.Sprites().InvalidateAll();
  // Keys reach the window even when no grab can be had.
  XSetInputFocus(display_, window_, RevertToPointerRoot, CurrentTime);
  TryGrabs();
  schedule_.Start(Now());
  // A window that appears under the pointer is told where the pointer is, as a movement: the
  // saver records that position, and the user's first real movement ends it.
  Window root = 0;
  Window child = 0;
  int root_x = 0;
  int root_y = 0;
  int x = 0;
  int y = 0;
  unsigned int state = 0;
  if (XQueryPointer(display_, window_, &root, &child, &root_x, &root_y, &x, &y, &state)) {
    runtime.PointerMoved(ButtonsHeld(state), ShiftOf(state), x, y);
  }
}

void X11Backend::TryGrabs() {
  if ((keyboard_grabbed_ && pointer_grabbed_) || grab_attempts_ >= kGrabAttempts) return;
  ++grab_attempts_;
  if (!keyboard_grabbed_) {
    keyboard_grabbed_ = XGrabKeyboard(display_, window_, False, GrabModeAsync, GrabModeAsync,
                                      CurrentTime) == GrabSuccess;
  }
  if (!pointer_grabbed_) {
    pointer_grabbed_ = XGrabPointer(display_, window_, False, kPointerGrabMask, GrabModeAsync,
                                    GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
  }
  next_grab_ = Now() + kGrabRetry;
}

}  // namespace tavik::ui::x11
