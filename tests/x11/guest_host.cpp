// guest_host WxH+X+Y [VISUAL]: stands in for the screen saver daemon that hands tavik a window
// to draw in. It makes a plain black window of that geometry, maps it, prints its id (decimal)
// and keeps it until killed; its connection closing destroys the window. VISUAL is the
// window's: "default" (the screen's), "other-24" (another 24-bit true-colour visual, as a
// GL-capable preview would have) or "depth-32" (one with an alpha channel).
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <string>

namespace {

// A visual of the screen other than the default one, of the given depth, or null.
Visual* OtherVisual(Display* display, int depth) {
  XVisualInfo wanted{};
  wanted.screen = DefaultScreen(display);
  wanted.depth = depth;
  wanted.c_class = TrueColor;
  int count = 0;
  XVisualInfo* found = XGetVisualInfo(
      display, VisualScreenMask | VisualDepthMask | VisualClassMask, &wanted, &count);
  Visual* visual = nullptr;
  for (int i = 0; i < count && visual == nullptr; ++i) {
    if (found[i].visual != DefaultVisual(display, DefaultScreen(display))) visual = found[i].visual;
  }
  if (found != nullptr) XFree(found);
  return visual;
}

}  // namespace

int main(int argc, char** argv) {
  int x = 0;
  int y = 0;
  unsigned int width = 0;
  unsigned int height = 0;
  const std::string kind = argc == 3 ? argv[2] : "default";
  if (argc < 2 || argc > 3 || std::sscanf(argv[1], "%ux%u+%d+%d", &width, &height, &x, &y) != 4 ||
      (kind != "default" && kind != "other-24" && kind != "depth-32")) {
    std::fprintf(stderr, "usage: guest_host WxH+X+Y [default | other-24 | depth-32]\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "guest_host: cannot open the display\n");
    return 2;
  }
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  Visual* visual = DefaultVisual(display, screen);
  int depth = DefaultDepth(display, screen);
  if (kind != "default") {
    depth = kind == "depth-32" ? 32 : 24;
    visual = OtherVisual(display, depth);
    if (visual == nullptr) {
      std::fprintf(stderr, "guest_host: the screen has no %s visual\n", kind.c_str());
      return 2;
    }
  }
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;  // where it is asked to be, with or without a manager
  attributes.background_pixel = 0;      // black in every true-colour visual
  attributes.border_pixel = 0;
  // A window of another visual needs a colormap of that visual.
  attributes.colormap = XCreateColormap(display, root, visual, AllocNone);
  const Window window = XCreateWindow(
      display, root, x, y, width, height, 0, depth, InputOutput, visual,
      CWOverrideRedirect | CWBackPixel | CWBorderPixel | CWColormap, &attributes);
  XMapWindow(display, window);
  XSync(display, False);
  std::printf("%lu\n", window);
  std::fflush(stdout);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
  }
}
