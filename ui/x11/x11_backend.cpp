#include "ui/x11/x11_backend.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <string>

#include "ui/design.hpp"
#include "ui/input_codes.hpp"
#include "ui/sprite_images.hpp"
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

PointerState PointerAt(int x, int y, unsigned int state) {
  return {x, y, ButtonsHeld(state), ShiftOf(state)};
}

Runtime::Time Now() {
  return std::chrono::duration_cast<Runtime::Time>(
      std::chrono::steady_clock::now().time_since_epoch());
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
      pointer_(0, [this](bool visible) { SetPointerVisible(visible); }),
      runtime_(width_, height_, pointer_) {
  const int screen = DefaultScreen(display_);
  const TrueColour colour(DefaultVisual(display_, screen));
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = colour.Pixel(kNavy);
  attributes.event_mask = kInputMask | ExposureMask | StructureNotifyMask | VisibilityChangeMask;
  window_ = OwnedWindow(
      display_, XCreateWindow(display_, RootWindow(display_, screen), 0, 0,
                              static_cast<unsigned int>(width_), static_cast<unsigned int>(height_),
                              0, CopyFromParent, InputOutput, CopyFromParent,
                              CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes));

  char title[] = "Form1";
  XStoreName(display_, window_.Get(), title);
  XChangeProperty(display_, window_.Get(), XInternAtom(display_, "_NET_WM_NAME", False),
                  XInternAtom(display_, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title), 5);
  char name[] = "tavik";
  char app_class[] = "Tavik";
  XClassHint hint{name, app_class};
  XSetClassHint(display_, window_.Get(), &hint);

  // The pointer is hidden by giving the window an empty cursor: the server shows the usual one
  // again as soon as the window is gone, however the program ends.
  const char empty[1] = {0};
  const OwnedPixmap bits(display_, XCreateBitmapFromData(display_, window_.Get(), empty, 1, 1));
  XColor black{};
  blank_cursor_ = OwnedCursor(
      display_, XCreatePixmapCursor(display_, bits.Get(), bits.Get(), &black, &black, 0, 0));
}

X11Backend::~X11Backend() {
  canvas_.reset();
  RemoveWindow();
  blank_cursor_.Reset();
  XFlush(display_);
}

void X11Backend::RemoveWindow() {
  if (!window_) return;
  if (keyboard_grabbed_) XUngrabKeyboard(display_, CurrentTime);
  if (pointer_grabbed_) XUngrabPointer(display_, CurrentTime);
  keyboard_grabbed_ = pointer_grabbed_ = false;
  canvas_.reset();
  window_.Reset();
  XFlush(display_);
}

void X11Backend::GiveBack() noexcept {
  runtime_.RestorePointer();
  RemoveWindow();
}

void X11Backend::SetPointerVisible(bool visible) {
  if (window_) XDefineCursor(display_, window_.Get(), visible ? None : blank_cursor_.Get());
}

bool X11Backend::Ending() const { return runtime_.Unloaded() || g_signal != 0; }

int X11Backend::Run() {
  runtime_.Load();
  canvas_.emplace(display_, window_.Get(), width_, height_, SpriteImages());
  XMapRaised(display_, window_.Get());
  XFlush(display_);

  while (!Ending()) {
    DispatchPending();
    if (Ending()) break;
    const Runtime::Time now = Now();
    Runtime::Time timeout = runtime_.Frame(*canvas_, now);
    if (Ending()) break;
    if (shown_ && now >= next_grab_) TryGrabs();
    XFlush(display_);
    if (XEventsQueued(display_, QueuedAlready) > 0) continue;
    if (shown_ && grab_attempts_ < kGrabAttempts && !(keyboard_grabbed_ && pointer_grabbed_)) {
      timeout = std::min(timeout, std::max(next_grab_ - Now(), Runtime::Time::zero()));
    }
    Wait(timeout);
  }
  if (!runtime_.Unloaded()) runtime_.RestorePointer();
  RemoveWindow();
  return runtime_.Unloaded() ? 0 : static_cast<int>(g_signal);
}

void X11Backend::DispatchPending() {
  while (!Ending() && XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    Dispatch(event);
  }
  ThrowPendingXError();
}

void X11Backend::Wait(Runtime::Time timeout) {
  pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {g_wait_fd, POLLIN, 0}};
  timespec limit{};
  timespec* limit_ptr = nullptr;
  if (timeout != Runtime::Time::max()) {
    limit.tv_sec = static_cast<time_t>(timeout.count() / 1'000'000'000);
    limit.tv_nsec = static_cast<long>(timeout.count() % 1'000'000'000);
    limit_ptr = &limit;
  }
  if (ppoll(fds, g_wait_fd >= 0 ? 2 : 1, limit_ptr, nullptr) < 0 && errno != EINTR) {
    throw std::runtime_error(std::string("cannot wait for events: ") + std::strerror(errno));
  }
}

void X11Backend::Dispatch(const XEvent& event) {
  switch (event.type) {
    case MapNotify:
      if (event.xmap.window == window_.Get() && !shown_) Shown();
      break;
    case Expose:
      runtime_.Exposed({event.xexpose.x, event.xexpose.y, event.xexpose.x + event.xexpose.width,
                        event.xexpose.y + event.xexpose.height});
      break;
    case VisibilityNotify:
      // Something came over the saver: it goes back on top.
      if (event.xvisibility.state != VisibilityUnobscured) XRaiseWindow(display_, window_.Get());
      break;
    case KeyPress:
      runtime_.KeyDown(static_cast<std::int16_t>(event.xkey.keycode), ShiftOf(event.xkey.state));
      break;
    case ButtonPress:
      runtime_.ButtonDown(ButtonOf(event.xbutton.button), ShiftOf(event.xbutton.state),
                          event.xbutton.x, event.xbutton.y);
      break;
    case ButtonRelease:
      runtime_.ButtonUp(ButtonOf(event.xbutton.button), ShiftOf(event.xbutton.state),
                        event.xbutton.x, event.xbutton.y);
      break;
    case MotionNotify:
      runtime_.PointerMoved(PointerAt(event.xmotion.x, event.xmotion.y, event.xmotion.state));
      break;
    default:
      break;  // key releases and everything else have no handler
  }
}

void X11Backend::Shown() {
  shown_ = true;
  // Keys reach the window even when no grab can be had.
  XSetInputFocus(display_, window_.Get(), RevertToPointerRoot, CurrentTime);
  TryGrabs();
  Window root = 0;
  Window child = 0;
  int root_x = 0;
  int root_y = 0;
  int x = 0;
  int y = 0;
  unsigned int state = 0;
  PointerState pointer{};
  if (XQueryPointer(display_, window_.Get(), &root, &child, &root_x, &root_y, &x, &y, &state)) {
    pointer = PointerAt(x, y, state);
  }
  runtime_.Shown(pointer, Now());
}

void X11Backend::TryGrabs() {
  if ((keyboard_grabbed_ && pointer_grabbed_) || grab_attempts_ >= kGrabAttempts) return;
  ++grab_attempts_;
  if (!keyboard_grabbed_) {
    keyboard_grabbed_ = XGrabKeyboard(display_, window_.Get(), False, GrabModeAsync,
                                      GrabModeAsync, CurrentTime) == GrabSuccess;
  }
  if (!pointer_grabbed_) {
    pointer_grabbed_ = XGrabPointer(display_, window_.Get(), False, kPointerGrabMask,
                                    GrabModeAsync, GrabModeAsync, None, None,
                                    CurrentTime) == GrabSuccess;
  }
  next_grab_ = Now() + kGrabRetry;
}

}  // namespace tavik::ui::x11
