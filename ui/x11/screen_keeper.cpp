#include "ui/x11/screen_keeper.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <chrono>

#include "ui/clock.hpp"
#include "ui/design.hpp"
#include "ui/input_codes.hpp"
#include "ui/posix/session.hpp"
#include "ui/x11/x_errors.hpp"
#include "ui/x11/x_input.hpp"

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
// at once the first time, and never in a tight loop against a client that does it again. No
// event tells of a cursor that another client gives the windows: the empty one is given again
// as often, while the pointer grab, which carries the empty cursor whatever the windows have,
// is not held.
constexpr Runtime::Time kRepairInterval = 250ms;

constexpr long kInputMask = KeyPressMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
constexpr long kWindowMask = kInputMask | ExposureMask | StructureNotifyMask |
                             VisibilityChangeMask | FocusChangeMask | EnterWindowMask;
constexpr unsigned int kPointerGrabMask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;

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
  // the monitors' windows show their parent's.
  blank_cursor_ = EmptyCursor(display_, Main());
}

ScreenKeeper::~ScreenKeeper() {
  Remove();
  blank_cursor_.Reset();
  for (const Cover& cover : covers_) XSelectInput(display_, cover.root, NoEventMask);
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
    // the input goes on to the main window, which asks for it and holds the grabs.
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
  for (const Cover& cover : covers_) XMapRaised(display_, cover.window.Get());
}

void ScreenKeeper::Remove() noexcept {
  if (keyboard_grabbed_) XUngrabKeyboard(display_, CurrentTime);
  if (pointer_grabbed_) XUngrabPointer(display_, CurrentTime);
  keyboard_grabbed_ = pointer_grabbed_ = false;
  monitors_.clear();  // before their parent, with which they would go unasked
  for (Cover& cover : covers_) cover.window.Reset();
  XFlush(display_);
}

void ScreenKeeper::SetPointerVisible(bool visible) {
  pointer_hidden_ = !visible;
  for (const Cover& cover : covers_) {
    if (!cover.window) continue;
    XDefineCursor(display_, cover.window.Get(), visible ? None : blank_cursor_.Get());
  }
  if (pointer_grabbed_) XChangeActivePointerGrab(display_, kPointerGrabMask, GrabCursor(), CurrentTime);
}

// None shows the cursor of the window under the pointer.
Cursor ScreenKeeper::GrabCursor() const { return pointer_hidden_ ? blank_cursor_.Get() : None; }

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
      if (CoverOf(event.xdestroywindow.window) != nullptr ||
          MonitorOf(event.xdestroywindow.window) != nullptr) {
        destroyed_ = true;
      }
      break;
    case ConfigureNotify:
      return OnConfigure(event.xconfigure);
    case VisibilityNotify:
      OnVisibility(event.xvisibility);
      break;
    case FocusIn:
      // Another client's keyboard grab has ended.
      if (event.xfocus.mode == NotifyUngrab) TryGrabs(Now());
      break;
    case FocusOut:
      OnFocusOut(event.xfocus);
      break;
    case EnterNotify:
      // Another client's pointer grab has ended.
      if (event.xcrossing.mode == NotifyUngrab) TryGrabs(Now());
      break;
    default:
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
  // Mapped again after another client unmapped it: the grabs went with the unmap.
  TryGrabs(Now());
  TakeFocus();
  return Notice::kNone;
}

void ScreenKeeper::OnUnmap(const XUnmapEvent& event) {
  if (MonitorWindow* shown = MonitorOf(event.window)) Disturbed(*shown);
  Cover* cover = CoverOf(event.window);
  if (cover == nullptr) return;
  cover->mapped = false;
  repair_wanted_ = true;
  if (cover == &covers_.front()) keyboard_grabbed_ = pointer_grabbed_ = false;
}

// A window put into another client's window is as good as unmapped, or covers nothing: it goes
// back to the root, mapped and on top, with the grabs and the focus.
void ScreenKeeper::OnReparent(const XReparentEvent& event) {
  if (MonitorWindow* shown = MonitorOf(event.window)) {
    if (event.parent != Main()) Disturbed(*shown);
  }
  Cover* cover = CoverOf(event.window);
  if (cover == nullptr) return;
  cover->reparented = event.parent != cover->root;
  if (!cover->reparented) return;
  repair_wanted_ = true;
  if (cover == &covers_.front()) keyboard_grabbed_ = pointer_grabbed_ = false;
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

void ScreenKeeper::OnFocusOut(const XFocusChangeEvent& event) {
  // The focus went elsewhere (not a grab of another client taking the keys for a while):
  // without a grab of its own, the saver takes it back, so that nothing typed at the covered
  // screen reaches a hidden window.
  if (event.window == Main() && event.mode != NotifyGrab && event.detail != NotifyInferior &&
      event.detail != NotifyPointer && !keyboard_grabbed_ && shown_) {
    focus_wanted_ = true;
  }
}

void ScreenKeeper::BecameShown() {
  shown_ = true;
  const Runtime::Time now = Now();
  grab_held_at_ = now;
  // Keys reach the window even when no grab can be had.
  TakeFocus();
  TryGrabs(now);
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
  if (shown_) {
    if (now >= next_grab_) TryGrabs(now);
    CheckGrabsHeld(now);
  }
  Repair(now);
}

// The earliest time that something other than an event or a tick needs the loop.
Runtime::Time ScreenKeeper::NextDeadline(Runtime::Time now) const {
  Runtime::Time next = Runtime::Time::max();
  if (shown_ && !(keyboard_grabbed_ && pointer_grabbed_)) {
    next = std::min({next, next_grab_, grab_held_at_ + kGiveUpWithoutGrabs});
  }
  if (repair_wanted_) next = std::min(next, next_repair_);
  if (focus_wanted_) next = std::min(next, next_focus_);
  if (pointer_hidden_ && !pointer_grabbed_) next = std::min(next, next_cursor_);
  return std::max(next, now);
}

void ScreenKeeper::TakeFocus() {
  focus_wanted_ = false;
  next_focus_ = Now() + kRepairInterval;
  if (covers_.front().mapped) XSetInputFocus(display_, Main(), RevertToParent, CurrentTime);
}

void ScreenKeeper::TryGrabs(Runtime::Time now) {
  if (keyboard_grabbed_ && pointer_grabbed_) return;
  if (!covers_.front().mapped) return;  // a window that is not viewable cannot be grabbed for
  ++grab_attempts_;
  const bool had_one = keyboard_grabbed_ || pointer_grabbed_;
  if (!keyboard_grabbed_) {
    keyboard_grabbed_ = XGrabKeyboard(display_, Main(), False, GrabModeAsync, GrabModeAsync,
                                      CurrentTime) == GrabSuccess;
  }
  if (!pointer_grabbed_) {
    // With the empty cursor while the pointer is hidden: as long as the grab is held, no cursor
    // that another client gives the windows can show.
    pointer_grabbed_ = XGrabPointer(display_, Main(), False, kPointerGrabMask, GrabModeAsync,
                                    GrabModeAsync, None, GrabCursor(), CurrentTime) == GrabSuccess;
  }
  // Holding the input, the saver may install its own colormaps, which the default visual's
  // colormap would otherwise stand in for.
  if (!had_one && (keyboard_grabbed_ || pointer_grabbed_)) {
    for (const Cover& cover : covers_) {
      if (cover.colours->own_colormap()) XInstallColormap(display_, cover.colours->colormap());
    }
  }
  next_grab_ = now + (grab_attempts_ < kQuickGrabAttempts ? kQuickGrabRetry : kGrabRetry);
}

void ScreenKeeper::CheckGrabsHeld(Runtime::Time now) {
  if (keyboard_grabbed_ || pointer_grabbed_) {
    grab_held_at_ = now;
  } else if (now - grab_held_at_ >= kGiveUpWithoutGrabs) {
    throw posix::GaveUp("another client has held the keyboard and the pointer for 5 s; "
                        "giving the screen back");
  }
}

// Undoes what other clients did to the windows: puts them back into the root, maps them again,
// puts them back on top and over the whole screen, gives them the empty cursor again (where no
// pointer grab carries it) and takes the focus back; at most once each kRepairInterval.
void ScreenKeeper::Repair(Runtime::Time now) {
  if (focus_wanted_ && now >= next_focus_ && !keyboard_grabbed_) TakeFocus();
  if (pointer_hidden_ && !pointer_grabbed_ && now >= next_cursor_) {
    next_cursor_ = now + kRepairInterval;
    for (const Cover& cover : covers_) {
      XDefineCursor(display_, cover.window.Get(), blank_cursor_.Get());
    }
  }
  if (!repair_wanted_ || now < next_repair_) return;
  repair_wanted_ = false;
  next_repair_ = now + kRepairInterval;
  for (Cover& cover : covers_) {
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
