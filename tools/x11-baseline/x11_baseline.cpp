// x11-baseline: the least that any full-screen saver on an X server has to do, run beside tavik
// by tools/measure-x11.sh so that tavik's cost, and the X server's, can be set against the cost
// of the job itself.
//
// It covers the default screen with one override-redirect window, navy, and then, 64 times a
// second, moves a set of plain rectangles up the screen (tools/baseline/rising_rects.hpp, the
// motion wayland-baseline has) and paints what changed straight onto the window: the parts of
// their old places that they left in navy, and their new places, one fill request for each
// colour. So it damages as many areas of about the same size a tick as tavik does, each pixel
// once. An expose is repainted whole. Like any saver it hides the pointer, with an empty cursor
// on its window: a cursor that shows costs the X server work at every drawing near it (where the
// server draws the cursor itself, as Xvfb does, once any client has shown one). There is no
// input handling, no grab and no drawing beyond plain fills. SIGTERM or SIGINT ends it, and it
// says then on stderr how many ticks it painted, as tavik-stats tells its ticks, so that a
// measurement can see that it kept up.
//
// With --images it paints each rectangle's new place as a saver of pictures must, with one copy
// from a picture held by the X server (a pixmap of the rectangle's size, in its one colour, as a
// copy costs the same whatever the pixels) rather than with one fill for them all: the least
// that drawing tavik's bubbles, which are images, can cost.
#include <poll.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "tools/baseline/baseline_main.hpp"
#include "tools/baseline/rising_rects.hpp"
#include "ui/paint/geometry.hpp"
#include "ui/x11/x_handles.hpp"

namespace {

using namespace tavik::baseline;
using tavik::ui::Intersect;
using tavik::ui::x11::OwnedCursor;
using tavik::ui::x11::OwnedGC;
using tavik::ui::x11::OwnedPixmap;
using tavik::ui::x11::OwnedWindow;

XRectangle ToX(const Rect& r) {
  return {static_cast<short>(r.left), static_cast<short>(r.top),
          static_cast<unsigned short>(r.Width()), static_cast<unsigned short>(r.Height())};
}

unsigned long Allocated(Display* display, int screen, std::uint16_t red, std::uint16_t green,
                        std::uint16_t blue) {
  XColor colour{};
  colour.red = red;
  colour.green = green;
  colour.blue = blue;
  if (XAllocColor(display, DefaultColormap(display, screen), &colour) == 0) {
    throw std::runtime_error("cannot allocate a colour");
  }
  return colour.pixel;
}

class Saver {
 public:
  Saver(Display* display, bool images)
      : display_(display),
        screen_(DefaultScreen(display)),
        width_(DisplayWidth(display, screen_)),
        height_(DisplayHeight(display, screen_)),
        navy_(Allocated(display, screen_, 0, 0, 0x8080)),
        colour_(Allocated(display, screen_, 0xC0C0, 0xD8D8, 0xF0F0)),
        rects_(width_, height_) {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = navy_;
    attributes.event_mask = ExposureMask;
    window_ = OwnedWindow(
        display_, XCreateWindow(display_, RootWindow(display_, screen_), 0, 0,
                                static_cast<unsigned int>(width_),
                                static_cast<unsigned int>(height_), 0, CopyFromParent,
                                InputOutput, CopyFromParent,
                                CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes));
    XGCValues values{};
    values.graphics_exposures = False;
    gc_ = OwnedGC(display_, XCreateGC(display_, window_.Get(), GCGraphicsExposures, &values));
    cursor_ = tavik::ui::x11::EmptyCursor(display_, window_.Get());
    XDefineCursor(display_, window_.Get(), cursor_.Get());
    if (images) {
      image_ = OwnedPixmap(display_, XCreatePixmap(display_, window_.Get(), kRectWidth, kRectHeight,
                                                   static_cast<unsigned int>(
                                                       DefaultDepth(display_, screen_))));
      XSetForeground(display_, gc_.Get(), colour_);
      XFillRectangle(display_, image_.Get(), gc_.Get(), 0, 0, kRectWidth, kRectHeight);
      XSetForeground(display_, gc_.Get(), navy_);
      gc_pixel_ = navy_;
    }
    XMapRaised(display_, window_.Get());
  }

  long long Ticks() const { return ticks_; }

  // The window's background repaints an exposed area navy; the rectangles go over it.
  void Exposed() {
    for (int i = 0; i < kRectangles; ++i) Show(rects_.Place(i));
    SendNew();
  }

  void Tick() {
    ++ticks_;
    std::array<Rect, kRectangles> was{};
    for (int i = 0; i < kRectangles; ++i) was[static_cast<std::size_t>(i)] = rects_.Place(i);
    rects_.Rise();
    for (int i = 0; i < kRectangles; ++i) {
      const Rect now = rects_.Place(i);
      const Rect left = Visible(Uncovered(was[static_cast<std::size_t>(i)], now));
      if (!left.Empty()) olds_.push_back(ToX(left));
      Show(now);
    }
    // Every old place is cleared before any new one is painted, so that rectangles that come
    // close never wipe each other out.
    Send(navy_, olds_);
    SendNew();
    XFlush(display_);
  }

 private:
  Rect Visible(const Rect& r) const { return Intersect(r, {0, 0, width_, height_}); }

  // Takes a rectangle's new place, what of it is on the screen, for SendNew.
  void Show(const Rect& place) {
    const Rect shown = Visible(place);
    if (shown.Empty()) return;
    news_.push_back(ToX(shown));
    sources_.push_back({static_cast<short>(shown.left - place.left),
                        static_cast<short>(shown.top - place.top)});
  }

  void SendNew() {
    if (!image_) {
      Send(colour_, news_);
    } else {
      for (std::size_t i = 0; i < news_.size(); ++i) {
        const XRectangle& r = news_[i];
        XCopyArea(display_, image_.Get(), window_.Get(), gc_.Get(), sources_[i].x,
                  sources_[i].y, r.width, r.height, r.x, r.y);
      }
      news_.clear();
    }
    sources_.clear();
  }

  void Send(unsigned long pixel, std::vector<XRectangle>& rects) {
    if (rects.empty()) return;
    if (pixel != gc_pixel_) XSetForeground(display_, gc_.Get(), pixel);
    gc_pixel_ = pixel;
    XFillRectangles(display_, window_.Get(), gc_.Get(), rects.data(),
                    static_cast<int>(rects.size()));
    rects.clear();
  }

  Display* display_;
  int screen_;
  int width_;
  int height_;
  unsigned long navy_;
  unsigned long colour_;
  RisingRects rects_;
  OwnedWindow window_;
  OwnedGC gc_;
  OwnedCursor cursor_;
  OwnedPixmap image_;  // with --images only
  unsigned long gc_pixel_ = 0;  // the GC's foreground
  std::vector<XRectangle> olds_, news_;  // kept to spare allocations on every tick
  std::vector<XPoint> sources_;  // where in the image each of news_ starts
  long long ticks_ = 0;
};

int Run(Display* display, int signals, bool images) {
  Saver saver(display, images);
  const OwnedFd timer = TickTimer();
  const auto start = std::chrono::steady_clock::now();
  XFlush(display);

  while (true) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == Expose && event.xexpose.count == 0) saver.Exposed();
    }
    XFlush(display);
    pollfd fds[3] = {{ConnectionNumber(display), POLLIN, 0},
                     {timer.Get(), POLLIN, 0},
                     {signals, POLLIN, 0}};
    if (poll(fds, 3, -1) < 0 && errno != EINTR) Fail("cannot wait");
    if ((fds[0].revents & (POLLERR | POLLHUP)) != 0) throw std::runtime_error("lost the display");
    if ((fds[2].revents & POLLIN) != 0) {
      const std::chrono::duration<double> ran = std::chrono::steady_clock::now() - start;
      std::fprintf(stderr, "x11-baseline: %lld ticks in %.3f s\n", saver.Ticks(), ran.count());
      return 0;
    }
    if ((fds[1].revents & POLLIN) != 0) {
      std::uint64_t expirations = 0;
      [[maybe_unused]] const auto ignored = read(timer.Get(), &expirations, sizeof expirations);
      saver.Tick();
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool images = argc == 2 && std::string_view(argv[1]) == "--images";
  if (argc > 2 || (argc == 2 && !images)) {
    std::fprintf(stderr, "usage: x11-baseline [--images]\n");
    return 2;
  }
  return Main("x11-baseline", [images](int signals) {
    const std::unique_ptr<Display, decltype(&XCloseDisplay)> display(XOpenDisplay(nullptr),
                                                                      &XCloseDisplay);
    if (display == nullptr) throw std::runtime_error("no X display");
    return Run(display.get(), signals, images);
  });
}
