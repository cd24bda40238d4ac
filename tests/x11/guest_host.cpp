// guest_host WxH+X+Y: stands in for the screen saver daemon that hands tavik a window to draw
// in. It makes a plain black window of that geometry, maps it, prints its id (decimal) and
// keeps it until killed; its connection closing destroys the window.
#include <X11/Xlib.h>

#include <cstdio>

int main(int argc, char** argv) {
  int x = 0;
  int y = 0;
  unsigned int width = 0;
  unsigned int height = 0;
  if (argc != 2 || std::sscanf(argv[1], "%ux%u+%d+%d", &width, &height, &x, &y) != 4) {
    std::fprintf(stderr, "usage: guest_host WxH+X+Y\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "guest_host: cannot open the display\n");
    return 2;
  }
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;  // where it is asked to be, with or without a manager
  attributes.background_pixel = BlackPixel(display, DefaultScreen(display));
  const Window window = XCreateWindow(display, DefaultRootWindow(display), x, y, width, height, 0,
                                      CopyFromParent, InputOutput, CopyFromParent,
                                      CWOverrideRedirect | CWBackPixel, &attributes);
  XMapWindow(display, window);
  XSync(display, False);
  std::printf("%lu\n", window);
  std::fflush(stdout);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
  }
}
