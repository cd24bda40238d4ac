#include "ui/x11/screen_keeper.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "ui/runtime/clock.hpp"
#include "ui/runtime/design.hpp"
#include "ui/runtime/input_codes.hpp"
#include "ui/posix/session.hpp"
#include "ui/x11/sight.hpp"
#include "ui/x11/x_errors.hpp"
#include "ui/x11/x_input.hpp"

namespace tavik::ui::x11 {

namespace {

using namespace std::chrono_literals;

// The keyboard or the pointer may be another client's grab's as the saver starts: a window
// manager's key binding whose key is still down (the binding that started the saver) lets go
// within moments; a locker or an open menu never does, and a saver over it would hide it with
// no input able to end the saver. So the saver waits, not shown, looking often, and gives up
// soon.
constexpr Runtime::Time kGrabWait = 2s;
constexpr Runtime::Time kGrabLook = 50ms;
// How often the saver undoes, at the most, what other clients did to its windows, their cursor
// or their colormaps: at once the first time, and never in a tight loop against a client that
// does it again.
constexpr Runtime::Time kRepairInterval = 250ms;

constexpr long kInputMask = KeyPressMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
// The pointer's leaving tells of another client's pointer grab.
constexpr long kWindowMask = kInputMask | ExposureMask | StructureNotifyMask |
                             VisibilityChangeMask | FocusChangeMask | LeaveWindowMask |
                             ColormapChangeMask;

}  // namespace

ScreenKeeper::ScreenKeeper(Display* display) : display_(display) {
  // The default screen first, then the others in their order.
  const int main_screen = DefaultScreen(display_);
  const int screens = ScreenCount(display_);
  covers_.resize(static_cast<std::size_t>(screens));
  for (int s = 0; s < screens; ++s) {
    const int place = s == main_screen ? 0 : s < main_screen ? s + 1 : s;
    Cover& cover = covers_[static_cast<std::size_t>(place)];
    cover.screen = s;
    cover.root = RootWindow(display_, s);
    cover.width = DisplayWidth(display_, s);
    cover.height = DisplayHeight(display_, s);
  }
  PlaceScreens();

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
    // A screen resized (RandR) is followed.
    XSelectInput(display_, cover.root, StructureNotifyMask);
  }

  // The monitors change with the screen's size (its ConfigureNotify), and with what RandR tells
  // of outputs and CRTCs; a monitor set or deleted by a client comes as the root's ConfigureNotify
  // at the same size.
  randr_events_ = MonitorEvents(display_);
  if (randr_events_) {
    XRRSelectInput(display_, covers_.front().root,
                   RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
  }
  FollowMonitors();

  // The pointer is hidden by giving the windows an empty cursor: the server shows the usual one
  // again as soon as they are gone, however the program ends. A cursor serves every screen, and
  // the monitors' windows show their parent's. The server tells when the pointer's image
  // changes, among them to a cursor that another client gave the windows.
  blank_cursor_ = EmptyCursor(display_, Main());
  int event_base = 0;
  int error_base = 0;
  if (XFixesQueryExtension(display_, &event_base, &error_base)) {
    cursor_events_ = event_base;
    for (const Cover& cover : covers_) {
      XFixesSelectCursorInput(display_, cover.root, XFixesDisplayCursorNotifyMask);
    }
  }
}

ScreenKeeper::~ScreenKeeper() {
  Remove();
  blank_cursor_.Reset();
  for (const Cover& cover : covers_) {
    XSelectInput(display_, cover.root, NoEventMask);
    if (cursor_events_) XFixesSelectCursorInput(display_, cover.root, 0);
  }
  if (randr_events_) XRRSelectInput(display_, covers_.front().root, 0);
  XFlush(display_);
}

Window ScreenKeeper::Main() const { return covers_.front().window.Get(); }

std::vector<View> ScreenKeeper::Views() {
  std::vector<View> views;
  for (const MonitorWindow& shown : monitors_) {
    views.push_back({shown.window.Get(), shown.monitor.area, covers_.front().colours.get(),
                     shown.monitor.name});
  }
  return views;
}

bool ScreenKeeper::FollowMonitors() {
  const Cover& main = covers_.front();
  std::vector<Monitor> now = SaverLayout(
      randr_events_ ? ReportedMonitors(display_, main.root) : std::vector<Monitor>{},
      Rect{0, 0, main.width, main.height});
  bool changed = now.size() != monitors_.size();
  std::vector<MonitorWindow> kept;
  for (Monitor& monitor : now) {
    const auto same = std::find_if(monitors_.begin(), monitors_.end(), [&](const MonitorWindow& shown) {
      return shown.window && shown.monitor.area == monitor.area;
    });
    if (same != monitors_.end()) {
      kept.push_back(std::move(*same));
      continue;
    }
    // Of the main window's visual and colormap, navy until its saver paints, and taking no input:
    // the input goes on to the main window, which asks for it and has the focus.
    XSetWindowAttributes attributes{};
    attributes.background_pixel = main.colours->Pixel(kNavy);
    // Its visibility tells the loop whether anyone sees its saver.
    attributes.event_mask = ExposureMask | StructureNotifyMask | VisibilityChangeMask;
    const Rect& area = monitor.area;
    OwnedWindow window(display_, XCreateWindow(display_, Main(), area.left, area.top,
                                               static_cast<unsigned int>(area.Width()),
                                               static_cast<unsigned int>(area.Height()), 0,
                                               CopyFromParent, InputOutput, CopyFromParent,
                                               CWBackPixel | CWEventMask, &attributes));
    XMapWindow(display_, window.Get());
    kept.push_back({std::move(monitor), std::move(window)});
    changed = true;
  }
  monitors_ = std::move(kept);  // the windows of the monitors gone go with them
  return changed;
}

// On the runtime's horizontal axis the screens stand side by side in screen order, the default
// one at 0.
void ScreenKeeper::PlaceScreens() {
  std::vector<Cover*> by_screen;
  for (Cover& cover : covers_) by_screen.push_back(&cover);
  std::sort(by_screen.begin(), by_screen.end(),
            [](const Cover* a, const Cover* b) { return a->screen < b->screen; });
  int x = 0;
  for (const Cover* cover : by_screen) {
    if (cover->screen == covers_.front().screen) break;
    x -= cover->width;
  }
  for (Cover* cover : by_screen) {
    cover->x_offset = x;
    x += cover->width;
  }
}

void ScreenKeeper::Map() {
  if (HeldElsewhere() == nullptr) {
    MapNow();
    return;
  }
  waiting_since_ = next_look_ = Now();
  next_look_ += kGrabLook;
}

void ScreenKeeper::MapNow() {
  waiting_since_.reset();
  // Started while the server's own screen saver is on (by a daemon that starts it then), the
  // saver turns it off, which starts the server's count of idle time again: shown under it, it
  // would show nothing. Should the count reach the server's time again while the saver shows,
  // the server's saver comes on over it, as the user set it to, and the saver pauses.
  if (ServerSaverOn(display_, covers_.front().root)) XResetScreenSaver(display_);
  for (const Cover& cover : covers_) XMapRaised(display_, cover.window.Get());
}

// A grab of the saver's own that the server grants tells that no other client holds one; it is
// let go at once.
const char* ScreenKeeper::HeldElsewhere() {
  const Window root = covers_.front().root;
  // Refused as AlreadyGrabbed, or GrabFrozen by another client's synchronous grab.
  const bool keyboard = XGrabKeyboard(display_, root, False, GrabModeAsync, GrabModeAsync,
                                      CurrentTime) != GrabSuccess;
  if (!keyboard) XUngrabKeyboard(display_, CurrentTime);
  const bool pointer = XGrabPointer(display_, root, False, 0, GrabModeAsync, GrabModeAsync, None,
                                    None, CurrentTime) != GrabSuccess;
  if (!pointer) XUngrabPointer(display_, CurrentTime);
  if (keyboard && pointer) return "the keyboard and the pointer";
  if (keyboard) return "the keyboard";
  if (pointer) return "the pointer";
  return nullptr;
}

void ScreenKeeper::Remove() noexcept {
  monitors_.clear();  // before their parent, with which they would go unasked
  for (Cover& cover : covers_) cover.window.Reset();
  XFlush(display_);
}

// The monitors' windows are given the cursor too, for one that another client gave one of them.
void ScreenKeeper::SetPointerVisible(bool visible) {
  pointer_hidden_ = !visible;
  cursor_wanted_ = false;
  const Cursor cursor = visible ? None : blank_cursor_.Get();
  for (const Cover& cover : covers_) {
    if (cover.window) XDefineCursor(display_, cover.window.Get(), cursor);
  }
  for (const MonitorWindow& shown : monitors_) XDefineCursor(display_, shown.window.Get(), cursor);
}

ScreenKeeper::Cover* ScreenKeeper::CoverOf(Window window) {
  for (Cover& cover : covers_) {
    if (cover.window.Get() == window) return &cover;
  }
  return nullptr;
}

ScreenKeeper::MonitorWindow* ScreenKeeper::MonitorOf(Window window) {
  for (MonitorWindow& shown : monitors_) {
    if (shown.window.Get() == window) return &shown;
  }
  return nullptr;
}

// A monitor's window unmapped, moved or put elsewhere by another client goes back in the next
// repair, as the main window does.
void ScreenKeeper::Disturbed(MonitorWindow& shown) { shown.disturbed = repair_wanted_ = true; }

// Positions on the default screen are its window's pixels; on another screen they lie beside
// it, so that a pointer moved there, or first seen there and moved, is a movement like any other.
PointerState ScreenKeeper::PointerAt(Window root, int x_root, int y_root,
                                     unsigned int state) const {
  int x = x_root;
  for (const Cover& cover : covers_) {
    if (cover.root == root) x += cover.x_offset;
  }
  return PointerFrom(x, y_root, state);
}

PointerState ScreenKeeper::PointerNow() const {
  PointerQuery now;
  if (!QueryPointer(display_, Main(), now)) return {};
  return PointerAt(now.root, now.x_root, now.y_root, now.state);
}

ScreenKeeper::Notice ScreenKeeper::Handle(const XEvent& event) {
  switch (event.type) {
    case MapNotify:
      return OnMap(event.xmap);
    case UnmapNotify:
      OnUnmap(event.xunmap);
      break;
    case ReparentNotify:
      OnReparent(event.xreparent);
      break;
    case DestroyNotify:
      // A monitor's window that the keeper destroys has left monitors_ by then.
      if (Ours(event.xdestroywindow.window)) destroyed_ = true;
      break;
    case ConfigureNotify:
      return OnConfigure(event.xconfigure);
    case VisibilityNotify:
      OnVisibility(event.xvisibility);
      break;
    case FocusIn:
      OnFocusIn(event.xfocus);
      break;
    case FocusOut:
      OnFocusOut(event.xfocus);
      break;
    case LeaveNotify:
      OnLeave(event.xcrossing);
      break;
    case ColormapNotify:
      OnColormap(event.xcolormap);
      break;
    default:
      if (cursor_events_ && event.type == *cursor_events_ + XFixesCursorNotify) {
        // Given the empty cursor again: the image changes back to it, once.
        if (pointer_hidden_) cursor_wanted_ = true;
        break;
      }
      if (randr_events_ && (event.type == *randr_events_ + RRScreenChangeNotify ||
                            event.type == *randr_events_ + RRNotify)) {
        XEvent copy = event;  // Xlib's idea of the screen's size follows
        XRRUpdateConfiguration(&copy);
        if (FollowMonitors()) return Notice::kChanged;
      }
      break;
  }
  return Notice::kNone;
}

ScreenKeeper::Notice ScreenKeeper::OnMap(const XMapEvent& event) {
  Cover* cover = CoverOf(event.window);
  if (cover == nullptr) return Notice::kNone;
  cover->mapped = true;
  if (cover != &covers_.front()) return Notice::kNone;
  if (!shown_) {
    BecameShown();
    return Notice::kShown;
  }
  FocusAgain();
  return Notice::kNone;
}

void ScreenKeeper::OnUnmap(const XUnmapEvent& event) {
  if (MonitorWindow* shown = MonitorOf(event.window)) Disturbed(*shown);
  Cover* cover = CoverOf(event.window);
  if (cover == nullptr) return;
  cover->mapped = false;
  repair_wanted_ = true;
}

// A window put into another client's window is as good as unmapped, or covers nothing: it goes
// back to the root, mapped and on top, with the focus.
void ScreenKeeper::OnReparent(const XReparentEvent& event) {
  if (MonitorWindow* shown = MonitorOf(event.window)) {
    if (event.parent != Main()) Disturbed(*shown);
  }
  Cover* cover = CoverOf(event.window);
  if (cover == nullptr) return;
  cover->reparented = event.parent != cover->root;
  if (!cover->reparented) return;
  repair_wanted_ = true;
}

ScreenKeeper::Notice ScreenKeeper::OnConfigure(const XConfigureEvent& event) {
  if (MonitorWindow* shown = MonitorOf(event.window)) {
    const Rect& area = shown->monitor.area;
    if (event.x != area.left || event.y != area.top || event.width != area.Width() ||
        event.height != area.Height()) {
      Disturbed(*shown);
    }
    return Notice::kNone;
  }
  if (Cover* cover = CoverOf(event.window)) {
    if (event.x != 0 || event.y != 0 || event.width != cover->width ||
        event.height != cover->height) {
      cover->misplaced = repair_wanted_ = true;
    }
    return Notice::kNone;
  }
  Notice notice = Notice::kNone;
  for (Cover& screen : covers_) {
    if (screen.root != event.window) continue;
    if (event.width != screen.width || event.height != screen.height) {
      screen.width = event.width;
      screen.height = event.height;
      screen.misplaced = repair_wanted_ = true;
    }
    // A new size of the default screen is a new layout of its monitors, and so is a monitor set
    // or deleted at the same size.
    if (&screen == &covers_.front() && FollowMonitors()) notice = Notice::kChanged;
  }
  PlaceScreens();
  return notice;
}

void ScreenKeeper::OnVisibility(const XVisibilityEvent& event) {
  // Something came over a window: it goes back on top, in the next repair.
  if (Cover* cover = CoverOf(event.window)) {
    cover->obscured = event.state != VisibilityUnobscured;
    if (cover->obscured) repair_wanted_ = true;
  }
}

void ScreenKeeper::OnFocusIn(const XFocusChangeEvent& event) {
  // The focus reaches the main window (a NotifyPointer event is for the window under the
  // pointer) while another client's grab holds the keys: one that came after the saver looked.
  if (event.window == Main() && event.detail != NotifyPointer &&
      event.mode == NotifyWhileGrabbed) {
    gave_way_ = true;
  }
}

void ScreenKeeper::OnFocusOut(const XFocusChangeEvent& event) {
  // Within the saver's windows the focus is still the saver's; a NotifyPointer event is for
  // the window under the pointer.
  if (event.window != Main() || event.detail == NotifyInferior || event.detail == NotifyPointer) {
    return;
  }
  // The focus went with the window that another client unmapped (its UnmapNotify came first):
  // taken again when the window is back.
  if (!covers_.front().mapped) return;
  // Another client took the focus, or grabbed the keyboard (a locker): it has the keys now,
  // and the saver gives way to it.
  if (shown_) gave_way_ = true;
}

void ScreenKeeper::OnLeave(const XCrossingEvent& event) {
  // Another client grabbed the pointer: its movements reach the saver no more.
  if (shown_ && event.mode == NotifyGrab && event.detail != NotifyInferior &&
      CoverOf(event.window) != nullptr) {
    gave_way_ = true;
  }
}

void ScreenKeeper::OnColormap(const XColormapEvent& event) {
  // Another client installed a colormap in place of the one the window needs, which the
  // screen shows no more: put back in the next repair, while the saver shows.
  if (event.c_new || event.state != ColormapUninstalled) return;
  if (Cover* cover = CoverOf(event.window)) {
    if (event.colormap == cover->colours->colormap() && cover->colours->needs_installing()) {
      cover->colormap_lost = repair_wanted_ = true;
    }
  }
}

void ScreenKeeper::BecameShown() {
  shown_ = true;
  // Keys reach the window through the focus; the colours need its colormap installed.
  TakeFocus();
  InstallColormaps();
}

void ScreenKeeper::Leave() const {
  if (destroyed_) throw posix::GaveUp("another client destroyed the saver's window");
}

// Once a window is destroyed, what was sent to it fails with errors that no longer matter.
void ScreenKeeper::CheckErrors() {
  if (!destroyed_) ThrowPendingXError();
}

void ScreenKeeper::Turn(Runtime::Time now) {
  Leave();
  if (waiting_since_ && now >= next_look_) {
    const char* held = HeldElsewhere();
    if (held == nullptr) {
      MapNow();
    } else if (now - *waiting_since_ >= kGrabWait) {
      throw posix::GaveUp(std::string("another client holds ") + held +
                          " (a locker, or a menu); not showing");
    } else {
      next_look_ = now + kGrabLook;
    }
  }
  Repair(now);
}

// The earliest time that something other than an event or a tick needs the loop.
Runtime::Time ScreenKeeper::NextDeadline(Runtime::Time now) const {
  Runtime::Time next = Runtime::Time::max();
  if (waiting_since_) next = std::min(next, next_look_);
  if (repair_wanted_) next = std::min(next, next_repair_);
  if (cursor_wanted_) next = std::min(next, next_cursor_);
  return std::max(next, now);
}

// Keys that reach the saver's window while the pointer is over one of the others (a monitor's,
// another screen's) are its too, as their own windows do not ask for them. Once the window is
// gone or unmapped, the keys go to the window under the pointer (PointerRoot), never to a
// window that the saver's was put in.
void ScreenKeeper::TakeFocus() {
  if (covers_.front().mapped) XSetInputFocus(display_, Main(), RevertToPointerRoot, CurrentTime);
}

void ScreenKeeper::FocusAgain() {
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display_, &focus, &revert);
  // Gone with the window to where it reverts, or to the root, or nowhere: the saver's again.
  // Anywhere else, another client took it while the window was away.
  if (focus == None || focus == PointerRoot || Ours(focus) ||
      std::any_of(covers_.begin(), covers_.end(),
                  [&](const Cover& cover) { return cover.root == focus; })) {
    TakeFocus();
  } else {
    gave_way_ = true;
  }
}

void ScreenKeeper::InstallColormaps() {
  for (Cover& cover : covers_) {
    if (cover.colours->needs_installing()) XInstallColormap(display_, cover.colours->colormap());
    cover.colormap_lost = false;
  }
}

// Undoes what other clients did to the windows: puts them back into the root, maps them again,
// puts them back on top and over the whole screen, gives them the empty cursor again and
// installs their colormaps again; at most once each kRepairInterval.
void ScreenKeeper::Repair(Runtime::Time now) {
  if (cursor_wanted_ && now >= next_cursor_) {
    next_cursor_ = now + kRepairInterval;
    SetPointerVisible(false);
  }
  if (!repair_wanted_ || now < next_repair_) return;
  repair_wanted_ = false;
  next_repair_ = now + kRepairInterval;
  for (Cover& cover : covers_) {
    if (cover.colormap_lost && shown_) {
      XInstallColormap(display_, cover.colours->colormap());
      cover.colormap_lost = false;
    }
    if (cover.reparented) {
      XReparentWindow(display_, cover.window.Get(), cover.root, 0, 0);
      cover.reparented = false;
    }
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
  for (MonitorWindow& shown : monitors_) {
    if (!shown.disturbed) continue;
    const Rect& area = shown.monitor.area;
    XReparentWindow(display_, shown.window.Get(), Main(), area.left, area.top);
    XMoveResizeWindow(display_, shown.window.Get(), area.left, area.top,
                      static_cast<unsigned int>(area.Width()), static_cast<unsigned int>(area.Height()));
    XMapWindow(display_, shown.window.Get());
    shown.disturbed = false;
  }
}

}  // namespace tavik::ui::x11
