// The other X clients of the idle watch's tests.
//   x11_idle_client suspend: holds the server's screen saver off (XScreenSaverSuspend), as a
//     video player does while it plays; says "holding" once it has, and holds until it is ended.
//   x11_idle_client reset: resets the server's count of idleness (XResetScreenSaver) every half
//     second, as players that keep the screen on do instead; says "holding" after the first.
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
  const bool suspend = argc == 2 && std::strcmp(argv[1], "suspend") == 0;
  if (!suspend && (argc != 2 || std::strcmp(argv[1], "reset") != 0)) {
    std::fputs("usage: x11_idle_client suspend | reset | owned SELECTION\n", stderr);
    XCloseDisplay(display);
    return 2;
  }
  if (suspend) XScreenSaverSuspend(display, True);
  for (bool said = false;; said = true) {
    if (!suspend) XResetScreenSaver(display);
    XSync(display, False);
    if (!said) {
      std::puts("holding");
      std::fflush(stdout);
    }
    usleep(500'000);
  }
}
