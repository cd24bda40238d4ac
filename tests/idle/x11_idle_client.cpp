// The other X clients of the idle watch's tests.
//   x11_idle_client play: a video player as the X server sees one. It suspends the server's
//     screen saver (XScreenSaverSuspend) and, every half second, resets the server's count of
//     idleness (XResetScreenSaver), as players keep the screen on while they play. It says
//     "playing" once it has, and plays until it is ended.
//   x11_idle_client owned SELECTION: status 0 if a client owns that selection, 1 if none does,
//     so that a test can tell a watch has claimed the display without starting another.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fputs("x11_idle_client: no display\n", stderr);
    return 2;
  }
  if (argc == 3 && std::strcmp(argv[1], "owned") == 0) {
    const bool owned = XGetSelectionOwner(display, XInternAtom(display, argv[2], False)) != None;
    XCloseDisplay(display);
    return owned ? 0 : 1;
  }
  if (argc != 2 || std::strcmp(argv[1], "play") != 0) {
    std::fputs("usage: x11_idle_client play | owned SELECTION\n", stderr);
    XCloseDisplay(display);
    return 2;
  }
  XScreenSaverSuspend(display, True);
  for (bool said = false;; said = true) {
    XResetScreenSaver(display);
    XSync(display, False);
    if (!said) {
      std::puts("playing");
      std::fflush(stdout);
    }
    usleep(500'000);
  }
}
