// A video player as the X server sees one, for the idle watch's tests: it suspends the
// server's screen saver (XScreenSaverSuspend) and, every half second, resets the server's
// count of idleness (XResetScreenSaver), as players keep the screen on while they play. It
// says "playing" once it has, and plays until it is ended.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <unistd.h>

#include <cstdio>

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fputs("x11_player: no display\n", stderr);
    return 1;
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
