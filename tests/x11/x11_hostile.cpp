// x11_hostile: an X client that does to the saver what a hostile or careless client might, for
// the end-to-end tests of tests/x11/hostile.sh. Each mode prints what it did on stdout.
//   x11_hostile grab-server MS        grabs the server for MS milliseconds
//   x11_hostile mute-server N         listens on /tmp/.X11-unix/XN and never answers, until killed
//   x11_hostile mute-socket PATH      the same on any socket path (a Wayland display's, say)
//   x11_hostile release-after MS      holds both grabs and the focus (on a window of its own) for
//                                     MS, lets go of the grabs, prints "released", then counts the
//                                     keys its window gets for 3 s: "keys N"
//   x11_hostile take HOW              takes the input (from "Form1", if it shows) for a window of
//                                     its own, and keeps it until killed: HOW is focus (the focus),
//                                     grab-keyboard, grab-pointer, or unmap-focus (unmaps "Form1"
//                                     and takes the focus while it is away); prints "taken"
//   x11_hostile witness               a white window of the screen's size, with the focus, that
//                                     counts the key and button presses it gets until SIGTERM:
//                                     "keys N buttons M"
//   x11_hostile install-red           installs a colormap of the default visual whose every cell
//                                     is red, prints "installed", and keeps it until killed
//   x11_hostile unmap|destroy|move    does that to the window "Form1" of the default screen
//   x11_hostile harass S              for S seconds, every 5 ms: unmaps "Form1" and moves it
//   x11_hostile raise-fight S         keeps a full-screen window of its own on top for S seconds,
//                                     raising it whenever it is covered; prints how often it did
//   x11_hostile reparent mapped|unmapped  puts "Form1" into a 1x1 window of its own at 0,0, that
//                                     window mapped or not, and keeps it until killed
//   x11_hostile destroy-inside|unmap-inside|move-inside|reparent-inside  does that to the
//                                     first window inside "Form1" (reparent: into the root)
//   x11_hostile define-cursor         gives "Form1" a visible cursor (the usual arrow)
//   x11_hostile define-cursor-often N  N times, 10 ms apart: gives "Form1" and its windows the
//                                     arrow and looks at once at the pointer's image; prints
//                                     "visible in V of N"
//   x11_hostile guest-race TAVIK N    N times: starts TAVIK -root as the guest in a window of its
//                                     own and destroys the window 0 to 20 ms later; prints how
//                                     the guests ended ("0", "no window", or what else), a line
//                                     each
//   x11_hostile installed             prints "default" when only the default colormap is installed
//                                     on the default screen, else "other"
//   x11_hostile fill-colormap         takes every free cell of the default colormap, prints
//                                     "filled N", and keeps them until killed or its server ends
//   x11_hostile colours               reads the window "Form1" through its own visual and
//                                     colormap: how many pixels are navy, cyan, white, or other
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xfixes.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>
#include <thread>

#include "tests/x11/elapsed.hpp"

namespace {

using tavik::x11_clients::Clock;
using tavik::x11_clients::MillisecondsSince;
using tavik::x11_clients::Sleep;

Window FindSaver(Display* display) {
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  Window found = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) return 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
      if (std::strcmp(name, "Form1") == 0) found = children[i];
      XFree(name);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

bool GrabBoth(Display* display, Window window) {
  const bool keyboard = XGrabKeyboard(display, window, False, GrabModeAsync, GrabModeAsync,
                                      CurrentTime) == GrabSuccess;
  const bool pointer = XGrabPointer(display, window, False, ButtonPressMask | PointerMotionMask,
                                    GrabModeAsync, GrabModeAsync, None, None,
                                    CurrentTime) == GrabSuccess;
  std::printf("keyboard %s, pointer %s\n", keyboard ? "held" : "refused",
              pointer ? "held" : "refused");
  std::fflush(stdout);
  return keyboard && pointer;
}

int GrabServer(Display* display, int milliseconds) {
  XGrabServer(display);
  XSync(display, False);
  std::puts("server grabbed");
  std::fflush(stdout);
  Sleep(milliseconds);
  return 0;
}

int MuteSocket(const std::string& path) {
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 8) != 0) {
    std::perror("x11_hostile: mute-server");
    return 1;
  }
  std::puts("listening");
  std::fflush(stdout);
  // Accepts and keeps every connection, answering nothing; the test kills it and removes the path.
  for (;;) {
    if (accept(listener, nullptr, nullptr) < 0) Sleep(10);
  }
}

int MuteServer(const char* number) { return MuteSocket(std::string("/tmp/.X11-unix/X") + number); }

// A small window of its own on top, which takes no part in what is tried but to have the input.
Window OwnWindow(Display* display) {
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.event_mask = KeyPressMask;
  const Window own = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0,
                                   CopyFromParent, InputOutput, CopyFromParent,
                                   CWOverrideRedirect | CWEventMask, &attributes);
  XMapRaised(display, own);
  XSync(display, False);
  return own;
}

volatile std::sig_atomic_t g_stop = 0;

// Keeps what the client holds (a grab, a colormap, cells, a window) until the test kills it, or
// its server ends, which Xlib reports by ending the program: a client that only slept would
// outlive a test that failed before it could end it.
[[noreturn]] void HoldUntilEnd(Display* display) {
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
  }
}

struct Presses {
  int keys = 0;
  int buttons = 0;
};

// The presses that the client's windows get over that many milliseconds, or until SIGTERM.
Presses PressesFor(Display* display, int milliseconds) {
  Presses got;
  const Clock::time_point counting = Clock::now();
  while (MillisecondsSince(counting) < milliseconds && g_stop == 0) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == KeyPress) ++got.keys;
      if (event.type == ButtonPress) ++got.buttons;
    }
    Sleep(5);
  }
  return got;
}

int ReleaseAfter(Display* display, int milliseconds) {
  const Window own = OwnWindow(display);
  XSetInputFocus(display, own, RevertToParent, CurrentTime);
  if (!GrabBoth(display, own)) return 1;
  XSync(display, False);
  Sleep(milliseconds);
  XUngrabKeyboard(display, CurrentTime);
  XUngrabPointer(display, CurrentTime);
  XSync(display, False);
  std::puts("released");
  std::fflush(stdout);
  std::printf("keys %d\n", PressesFor(display, 3000).keys);
  return 0;
}

int Take(Display* display, const std::string& how) {
  const Window saver = FindSaver(display);
  if (saver == 0 && how == "unmap-focus") {
    std::puts("no window Form1");
    return 1;
  }
  const Window own = OwnWindow(display);
  bool taken = true;
  if (how == "focus") XSetInputFocus(display, own, RevertToParent, CurrentTime);
  if (how == "grab-keyboard") {
    taken = XGrabKeyboard(display, own, False, GrabModeAsync, GrabModeAsync, CurrentTime) ==
            GrabSuccess;
  }
  if (how == "grab-pointer") {
    taken = XGrabPointer(display, own, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None,
                         None, CurrentTime) == GrabSuccess;
  }
  if (how == "unmap-focus") {
    XUnmapWindow(display, saver);
    XSetInputFocus(display, own, RevertToParent, CurrentTime);
  }
  XSync(display, False);
  std::puts(taken ? "taken" : "refused");
  std::fflush(stdout);
  if (!taken) return 1;
  HoldUntilEnd(display);
}

int Witness(Display* display) {
  std::signal(SIGTERM, [](int) { g_stop = 1; });
  const int screen = DefaultScreen(display);
  XSetWindowAttributes attributes{};
  attributes.event_mask = KeyPressMask | ButtonPressMask;
  attributes.background_pixel = WhitePixel(display, screen);
  const Window own = XCreateWindow(
      display, RootWindow(display, screen), 0, 0,
      static_cast<unsigned int>(DisplayWidth(display, screen)),
      static_cast<unsigned int>(DisplayHeight(display, screen)), 0, CopyFromParent, InputOutput,
      CopyFromParent, CWEventMask | CWBackPixel, &attributes);
  XStoreName(display, own, "witness");
  XMapRaised(display, own);
  XSync(display, False);
  XSetInputFocus(display, own, RevertToParent, CurrentTime);
  XSync(display, False);
  std::puts("witness");
  std::fflush(stdout);
  const Presses got = PressesFor(display, std::numeric_limits<int>::max());
  std::printf("keys %d buttons %d\n", got.keys, got.buttons);
  return 0;
}

int InstallRed(Display* display) {
  const int screen = DefaultScreen(display);
  Visual* visual = DefaultVisual(display, screen);
  if (visual->c_class == TrueColor || visual->c_class == StaticColor ||
      visual->c_class == StaticGray) {
    std::puts("the default visual has no writable colormap");
    return 1;
  }
  const Colormap red = XCreateColormap(display, RootWindow(display, screen), visual, AllocAll);
  std::vector<XColor> cells(static_cast<std::size_t>(visual->map_entries));
  for (std::size_t i = 0; i < cells.size(); ++i) {
    cells[i].pixel = i;
    cells[i].red = 0xFFFF;
    cells[i].flags = DoRed | DoGreen | DoBlue;
  }
  XStoreColors(display, red, cells.data(), static_cast<int>(cells.size()));
  XInstallColormap(display, red);
  XSync(display, False);
  std::puts("installed");
  std::fflush(stdout);
  HoldUntilEnd(display);
}

int DoToSaver(Display* display, const std::string& what) {
  const Window saver = FindSaver(display);
  if (saver == 0) {
    std::puts("no window Form1");
    return 1;
  }
  if (what == "unmap") XUnmapWindow(display, saver);
  if (what == "destroy") XDestroyWindow(display, saver);
  if (what.ends_with("-inside")) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, saver, &root, &parent, &children, &count) == 0 || count == 0) {
      std::puts("no window inside Form1");
      return 1;
    }
    const Window inside = children[0];
    XFree(children);
    if (what == "destroy-inside") XDestroyWindow(display, inside);
    if (what == "unmap-inside") XUnmapWindow(display, inside);
    if (what == "move-inside") XMoveResizeWindow(display, inside, 40, 30, 200, 100);
    if (what == "reparent-inside") XReparentWindow(display, inside, DefaultRootWindow(display), 0, 0);
  }
  if (what == "move") XMoveResizeWindow(display, saver, 40, 30, 200, 100);
  XSync(display, False);
  std::printf("%s done\n", what.c_str());
  return 0;
}

int Harass(Display* display, int seconds) {
  long rounds = 0;
  const Clock::time_point start = Clock::now();
  while (MillisecondsSince(start) < seconds * 1000.0) {
    const Window saver = FindSaver(display);
    if (saver != 0) {
      XUnmapWindow(display, saver);
      XMoveResizeWindow(display, saver, 10, 10, 100, 100);
    }
    XSync(display, False);
    ++rounds;
    Sleep(5);
  }
  std::printf("harassed %ld times\n", rounds);
  return 0;
}

int RaiseFight(Display* display, int seconds) {
  const int screen = DefaultScreen(display);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = BlackPixel(display, screen);
  attributes.event_mask = VisibilityChangeMask;
  const Window own = XCreateWindow(
      display, RootWindow(display, screen), 0, 0, static_cast<unsigned int>(DisplayWidth(display, screen)),
      static_cast<unsigned int>(DisplayHeight(display, screen)), 0, CopyFromParent, InputOutput,
      CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
  XMapRaised(display, own);
  XSync(display, False);
  long raises = 0;
  const Clock::time_point start = Clock::now();
  while (MillisecondsSince(start) < seconds * 1000.0) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == VisibilityNotify && event.xvisibility.state != VisibilityUnobscured) {
        XRaiseWindow(display, own);
        ++raises;
      }
    }
    XFlush(display);
    Sleep(1);
  }
  std::printf("raised %ld times in %d s\n", raises, seconds);
  return 0;
}

int Reparent(Display* display, bool mapped) {
  const Window saver = FindSaver(display);
  if (saver == 0) {
    std::puts("no window Form1");
    return 1;
  }
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  const Window own = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0,
                                   CopyFromParent, InputOutput, CopyFromParent,
                                   CWOverrideRedirect, &attributes);
  if (mapped) XMapRaised(display, own);
  XReparentWindow(display, saver, own, 0, 0);
  XSync(display, False);
  std::puts("reparented");
  std::fflush(stdout);
  HoldUntilEnd(display);
}

int DefineCursor(Display* display) {
  const Window saver = FindSaver(display);
  if (saver == 0) {
    std::puts("no window Form1");
    return 1;
  }
  XDefineCursor(display, saver, XCreateFontCursor(display, XC_left_ptr));
  XSync(display, False);
  std::puts("cursor defined");
  return 0;
}

// Whether the pointer's image, as the server shows it now, has a pixel that is not transparent.
bool PointerShows(Display* display) {
  XFixesCursorImage* image = XFixesGetCursorImage(display);
  if (image == nullptr) return false;
  bool visible = false;
  for (int i = 0; i < image->width * image->height; ++i) {
    if ((image->pixels[i] >> 24 & 0xFF) != 0) visible = true;
  }
  XFree(image);
  return visible;
}

int DefineCursorOften(Display* display, int times) {
  const Window saver = FindSaver(display);
  if (saver == 0) {
    std::puts("no window Form1");
    return 1;
  }
  const Cursor arrow = XCreateFontCursor(display, XC_left_ptr);
  int visible = 0;
  for (int i = 0; i < times; ++i) {
    std::vector<Window> windows{saver};
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, saver, &root, &parent, &children, &count) != 0) {
      windows.insert(windows.end(), children, children + count);
      if (children != nullptr) XFree(children);
    }
    for (const Window window : windows) XDefineCursor(display, window, arrow);
    XSync(display, False);
    if (PointerShows(display)) ++visible;
    Sleep(10);
  }
  std::printf("visible in %d of %d\n", visible, times);
  return 0;
}

int Installed(Display* display) {
  int count = 0;
  Colormap* installed = XListInstalledColormaps(display, DefaultRootWindow(display), &count);
  bool other = false;
  for (int i = 0; i < count; ++i) other = other || installed[i] != DefaultColormap(display, 0);
  if (installed != nullptr) XFree(installed);
  std::puts(other ? "other" : "default");
  return 0;
}

int FillColormap(Display* display) {
  // One cell at a time: a request for more than are free gets none.
  int cells = 0;
  unsigned long pixel = 0;
  while (XAllocColorCells(display, DefaultColormap(display, DefaultScreen(display)), False,
                          nullptr, 0, &pixel, 1) != 0) {
    ++cells;
  }
  std::printf("filled %d\n", cells);
  std::fflush(stdout);
  HoldUntilEnd(display);
}

// How one guest ended, read from its status and what it said.
std::string Outcome(int status, const std::string& said, Window window) {
  char no_window[96];
  std::snprintf(no_window, sizeof no_window, "tavik: there is no window 0x%lx to draw in\n",
                window);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && said.empty()) return "0";
  if (WIFEXITED(status) && WEXITSTATUS(status) == 1 && said == no_window) return "no window";
  return "status " + std::to_string(status) + ": " + said;
}

int GuestRace(Display* display, const char* tavik, int rounds) {
  std::mt19937 random(12345);
  for (int round = 0; round < rounds; ++round) {
    const Window own = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 150,
                                           0, 0, 0);
    XMapWindow(display, own);
    XSync(display, False);
    int said_pipe[2];
    if (pipe(said_pipe) != 0) return 2;
    const pid_t guest = fork();
    if (guest == 0) {
      dup2(said_pipe[1], STDERR_FILENO);
      close(said_pipe[0]);
      close(said_pipe[1]);
      const std::string id = std::to_string(own);
      setenv("XSCREENSAVER_WINDOW", id.c_str(), 1);
      execl(tavik, tavik, "-root", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(said_pipe[1]);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 20'000));
    XDestroyWindow(display, own);
    XSync(display, False);
    // The guest must end on its own once its window is gone: the test gives it 10 s.
    int status = 0;
    const Clock::time_point start = Clock::now();
    while (waitpid(guest, &status, WNOHANG) == 0) {
      if (MillisecondsSince(start) > 10'000) {
        kill(guest, SIGKILL);
        waitpid(guest, &status, 0);
        break;
      }
      Sleep(2);
    }
    std::string said;
    char buffer[256];
    ssize_t n = 0;
    while ((n = read(said_pipe[0], buffer, sizeof buffer)) > 0) {
      said.append(buffer, static_cast<std::size_t>(n));
    }
    close(said_pipe[0]);
    std::printf("%s\n", Outcome(status, said, own).c_str());
  }
  return 0;
}

// The nearest of the saver's three colours, if within what the visual's channels can tell apart.
const char* ColourName(const XColor& c, int bits) {
  struct Named {
    const char* name;
    int r, g, b;
  };
  static const Named kColours[] = {{"navy", 0, 0, 128}, {"cyan", 0, 255, 255}, {"white", 255, 255, 255}};
  const int tolerance = 255 / ((1 << bits) - 1) / 2 + 1;
  for (const Named& n : kColours) {
    if (std::abs((c.red >> 8) - n.r) <= tolerance && std::abs((c.green >> 8) - n.g) <= tolerance &&
        std::abs((c.blue >> 8) - n.b) <= tolerance) {
      return n.name;
    }
  }
  return "other";
}

int Colours(Display* display) {
  const Window saver = FindSaver(display);
  XWindowAttributes attributes{};
  if (saver == 0 || XGetWindowAttributes(display, saver, &attributes) == 0) {
    std::puts("no window Form1");
    return 1;
  }
  XImage* image = XGetImage(display, saver, 0, 0, static_cast<unsigned int>(attributes.width),
                            static_cast<unsigned int>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) return 1;
  std::map<unsigned long, long> pixels;
  for (int y = 0; y < attributes.height; ++y) {
    for (int x = 0; x < attributes.width; ++x) ++pixels[XGetPixel(image, x, y)];
  }
  XDestroyImage(image);
  // The colormap says what each pixel shows, whatever the visual's class.
  std::map<std::string, long> counts{{"navy", 0}, {"cyan", 0}, {"white", 0}, {"other", 0}};
  const Visual* visual = attributes.visual;
  int bits = visual->bits_per_rgb;
  if (visual->c_class == TrueColor) {
    for (const unsigned long mask : {visual->red_mask, visual->green_mask, visual->blue_mask}) {
      bits = std::min(bits, __builtin_popcountl(mask));
    }
  }
  for (const auto& [pixel, count] : pixels) {
    XColor colour{};
    if (visual->c_class == TrueColor) {
      const auto channel = [&](unsigned long mask, unsigned short& out) {
        int shift = 0;
        while (mask != 0 && (mask & 1UL) == 0) {
          mask >>= 1;
          ++shift;
        }
        out = static_cast<unsigned short>((pixel >> shift & mask) * 65535 / mask);
      };
      channel(visual->red_mask, colour.red);
      channel(visual->green_mask, colour.green);
      channel(visual->blue_mask, colour.blue);
    } else {
      colour.pixel = pixel;
      XQueryColor(display, attributes.colormap, &colour);
    }
    counts[ColourName(colour, bits)] += count;
  }
  std::printf("class %d depth %d: navy %ld cyan %ld white %ld other %ld\n", visual->c_class,
              attributes.depth, counts["navy"], counts["cyan"], counts["white"], counts["other"]);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: x11_hostile MODE [ARG]\n");
    return 2;
  }
  const std::string mode = argv[1];
  if (mode == "mute-server" && argc == 3) return MuteServer(argv[2]);
  if (mode == "mute-socket" && argc == 3) return MuteSocket(argv[2]);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "x11_hostile: cannot open the display\n");
    return 2;
  }
  const int number = argc == 3 ? std::atoi(argv[2]) : 0;
  int status = 2;
  // Every mode closes the display: one left open is a leak that the sanitizer build reports,
  // when it finds no pointer left to it, with a status that fails the case.
  if (mode == "guest-race" && argc == 4) status = GuestRace(display, argv[2], std::atoi(argv[3]));
  if (mode == "grab-server") status = GrabServer(display, number);
  if (mode == "release-after") status = ReleaseAfter(display, number);
  if (mode == "take" && argc == 3) status = Take(display, argv[2]);
  if (mode == "witness") status = Witness(display);
  if (mode == "install-red") status = InstallRed(display);
  if (mode == "unmap" || mode == "destroy" || mode == "move" || mode.ends_with("-inside")) {
    status = DoToSaver(display, mode);
  }
  if (mode == "harass") status = Harass(display, number);
  if (mode == "raise-fight") status = RaiseFight(display, number);
  if (mode == "colours") status = Colours(display);
  if (mode == "reparent" && argc == 3) {
    status = Reparent(display, std::string(argv[2]) == "mapped");
  }
  if (mode == "define-cursor") status = DefineCursor(display);
  if (mode == "define-cursor-often") status = DefineCursorOften(display, number);
  if (mode == "installed") status = Installed(display);
  if (mode == "fill-colormap") status = FillColormap(display);
  XCloseDisplay(display);
  return status;
}
