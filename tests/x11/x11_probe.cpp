// x11_probe: looks at an X display from outside the saver, for the end-to-end tests and the
// measuring script.
//   x11_probe cursor                 prints "hidden" or "visible": the pointer's current image
//   x11_probe hold-grab MS           holds the keyboard and the pointer for MS milliseconds
//   x11_probe focus                  prints where the keys go: the name of the top-level window
//                                    that has the input focus ("unnamed" for one without), or
//                                    "none", "pointer-root", "root"
//   x11_probe server-saver           prints "on" or "off": the X server's own screen saver
//   x11_probe first-frame CMD ARG..  starts CMD, prints its pid and the milliseconds from the
//                                    start to its window's map and to the first bubble on the
//                                    screen, then waits for it and exits with its status
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/scrnsaver.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tests/x11/elapsed.hpp"

namespace {

using tavik::x11_clients::Clock;
using tavik::x11_clients::MillisecondsSince;
using tavik::x11_clients::Sleep;

int PointerImage(Display* display) {
  XFixesCursorImage* image = XFixesGetCursorImage(display);
  if (image == nullptr) return 2;
  bool visible = false;
  for (int i = 0; i < image->width * image->height; ++i) {
    if ((image->pixels[i] >> 24 & 0xFF) != 0) visible = true;
  }
  XFree(image);
  std::puts(visible ? "visible" : "hidden");
  return 0;
}

int HoldGrab(Display* display, int milliseconds) {
  const Window root = DefaultRootWindow(display);
  const bool keyboard =
      XGrabKeyboard(display, root, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
  const bool pointer = XGrabPointer(display, root, False, ButtonPressMask | PointerMotionMask,
                                    GrabModeAsync, GrabModeAsync, None, None,
                                    CurrentTime) == GrabSuccess;
  std::printf("keyboard %s, pointer %s\n", keyboard ? "held" : "refused",
              pointer ? "held" : "refused");
  std::fflush(stdout);
  XSync(display, False);
  Sleep(milliseconds);
  return keyboard && pointer ? 0 : 1;
}

int Focus(Display* display) {
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  if (focus == None || focus == PointerRoot) {
    std::puts(focus == None ? "none" : "pointer-root");
    return 0;
  }
  // Up to the window whose parent is the root.
  Window top = focus;
  for (;;) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, top, &root, &parent, &children, &count) == 0) return 2;
    if (children != nullptr) XFree(children);
    if (top == root) {
      std::puts("root");
      return 0;
    }
    if (parent == root) break;
    top = parent;
  }
  char* name = nullptr;
  if (XFetchName(display, top, &name) != 0 && name != nullptr) {
    std::puts(name);
    XFree(name);
  } else {
    std::puts("unnamed");
  }
  return 0;
}

int ServerSaver(Display* display) {
  XScreenSaverInfo* info = XScreenSaverAllocInfo();
  if (info == nullptr) return 2;
  const bool known = XScreenSaverQueryInfo(display, DefaultRootWindow(display), info) != 0;
  const bool on = info->state == ScreenSaverOn || info->state == ScreenSaverCycle;
  XFree(info);
  if (!known) return 2;
  std::puts(on ? "on" : "off");
  return 0;
}

bool ShowsABubble(Display* display, int width, int height) {
  XImage* image = XGetImage(display, DefaultRootWindow(display), 0, 0,
                            static_cast<unsigned int>(width), static_cast<unsigned int>(height),
                            AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  bool found = false;
  for (int y = 0; y < height && !found; ++y) {
    for (int x = 0; x < width && !found; ++x) {
      // Cyan: no red, full green and blue, in any 24-bit true-colour layout.
      const unsigned long pixel = XGetPixel(image, x, y);
      found = (pixel & image->red_mask) == 0 && (pixel & image->green_mask) == image->green_mask &&
              (pixel & image->blue_mask) == image->blue_mask;
    }
  }
  XDestroyImage(image);
  return found;
}

int FirstFrame(Display* display, char** command) {
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);
  const Clock::time_point start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    execv(command[0], command);
    std::perror("x11_probe: exec");
    _exit(127);
  }
  std::printf("pid %d\n", static_cast<int>(child));
  std::fflush(stdout);
  double mapped = -1;
  while (mapped < 0 && MillisecondsSince(start) < 5000) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MapNotify) mapped = MillisecondsSince(start);
  }
  // The designed layout stands in the top-left corner of the screen until the first tick.
  double frame = -1;
  while (mapped >= 0 && frame < 0 && MillisecondsSince(start) < 5000) {
    if (ShowsABubble(display, 600, 400)) frame = MillisecondsSince(start);
  }
  std::printf("mapped after %.1f ms, first frame after %.1f ms\n", mapped, frame);
  std::fflush(stdout);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: x11_probe cursor | hold-grab MS | focus | server-saver | first-frame CMD [ARG...]\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "x11_probe: cannot open the display\n");
    return 2;
  }
  const std::string what = argv[1];
  int status = 2;
  if (what == "cursor") status = PointerImage(display);
  if (what == "hold-grab" && argc == 3) status = HoldGrab(display, std::stoi(argv[2]));
  if (what == "focus") status = Focus(display);
  if (what == "server-saver") status = ServerSaver(display);
  if (what == "first-frame" && argc >= 3) status = FirstFrame(display, argv + 2);
  XCloseDisplay(display);
  return status;
}
