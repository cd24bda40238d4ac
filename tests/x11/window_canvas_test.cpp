// The X11 canvas against the in-memory one: the same drawing calls must leave the same pixels
// on a real window, each presented pixel written once. Runs in a virtual display of its own (tools/virtual-display.sh).
// GoogleTest before Xlib, whose macro None would break it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tests/ui/saver_rig.hpp"
#include "ui/runtime/design.hpp"
#include "ui/paint/pixel_canvas.hpp"
#include "ui/runtime/runtime.hpp"
#include "ui/paint/sprite_images.hpp"
#include "ui/x11/window_canvas.hpp"

namespace tavik::ui::x11 {
namespace {

// The saver's run is watched on a small window, where the bubbles cross every edge; large areas
// on one that holds several of a bubble's moved area both ways (the "seams" a tile's side
// apart), so that no size of area is a special case.
constexpr int kSaverWidth = 320;
constexpr int kSaverHeight = 240;
constexpr int kTiledWidth = 600;
constexpr int kTiledHeight = 440;
constexpr int kTileSide = 256;

// How many pixels the rectangles hold, counting a pixel as often as it is covered.
std::size_t PixelsIn(std::span<const Rect> areas) {
  std::size_t pixels = 0;
  for (const Rect& r : areas) pixels += static_cast<std::size_t>(r.Width()) * static_cast<std::size_t>(r.Height());
  return pixels;
}

// An override-redirect window in the top-left corner of the screen, mapped and exposed, with a
// WindowCanvas on it, opened by each test at the size it needs.
class WindowCanvasTest : public ::testing::Test {
 protected:
  void Open(int width, int height) {
    width_ = width;
    height_ = height;
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr) << "no X display";
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.event_mask = ExposureMask;
    window_ = XCreateWindow(display_, DefaultRootWindow(display_), 0, 0,
                            static_cast<unsigned int>(width), static_cast<unsigned int>(height),
                            0, CopyFromParent, InputOutput, CopyFromParent,
                            CWOverrideRedirect | CWEventMask, &attributes);
    XMapRaised(display_, window_);
    XEvent event;
    XWindowEvent(display_, window_, ExposureMask, &event);
    colours_.emplace(display_, DefaultScreen(display_), ScreenColours::Choice::kDefaultVisual);
    canvas_.emplace(display_, window_, width, height, *colours_, SpriteImages());
  }
  void TearDown() override {
    if (display_ == nullptr) return;
    canvas_.reset();
    colours_.reset();
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }

  // The window's pixels as 0x00RRGGBB, row by row: through the channel masks of a 24-bit
  // true-colour visual, else through the colormap, which holds the colours allocated.
  std::vector<std::uint32_t> WindowPixels() {
    XSync(display_, False);
    XImage* image = XGetImage(display_, window_, 0, 0, static_cast<unsigned int>(width_),
                              static_cast<unsigned int>(height_), AllPlanes, ZPixmap);
    std::vector<std::uint32_t> pixels;
    if (image == nullptr) return pixels;
    const bool true_colour = DefaultVisual(display_, DefaultScreen(display_))->c_class == TrueColor;
    const auto channel = [](unsigned long pixel, unsigned long mask) {
      while (mask != 0 && (mask & 1UL) == 0) {
        mask >>= 1;
        pixel >>= 1;
      }
      return static_cast<std::uint32_t>(pixel & mask);
    };
    std::map<unsigned long, std::uint32_t> mapped;
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        const unsigned long p = XGetPixel(image, x, y);
        if (true_colour) {
          pixels.push_back(channel(p, image->red_mask) << 16 |
                           channel(p, image->green_mask) << 8 | channel(p, image->blue_mask));
          continue;
        }
        auto known = mapped.find(p);
        if (known == mapped.end()) {
          XColor colour{};
          colour.pixel = p;
          XQueryColor(display_, DefaultColormap(display_, DefaultScreen(display_)), &colour);
          known = mapped.emplace(p, static_cast<std::uint32_t>(colour.red >> 8) << 16 |
                                        static_cast<std::uint32_t>(colour.green >> 8) << 8 |
                                        static_cast<std::uint32_t>(colour.blue >> 8)).first;
        }
        pixels.push_back(known->second);
      }
    }
    XDestroyImage(image);
    return pixels;
  }

  // "" when the window shows what the memory canvas does, else the first difference.
  std::string Differences(const PixelCanvas& reference) {
    const std::vector<std::uint32_t> shown = WindowPixels();
    if (shown.size() != reference.Window().size()) return "the window could not be read";
    for (std::size_t i = 0; i < shown.size(); ++i) {
      if (shown[i] != reference.Window()[i]) {
        char text[96];
        std::snprintf(text, sizeof text, "at %zu,%zu: %06x, not %06x", i % width_, i / width_,
                      shown[i], reference.Window()[i]);
        return text;
      }
    }
    return "";
  }

  int width_ = 0;
  int height_ = 0;
  Display* display_ = nullptr;
  Window window_ = 0;
  std::optional<ScreenColours> colours_;
  std::optional<WindowCanvas> canvas_;
};

TEST_F(WindowCanvasTest, OverlappingCallsTakeEffectInTheirOrder) {
  constexpr int kWidth = kSaverWidth;
  constexpr int kHeight = kSaverHeight;
  ASSERT_NO_FATAL_FAILURE(Open(kWidth, kHeight));
  // Fills of two colours over each other, an image over both, and a fill over the image: a
  // canvas that holds fills back must still send them in their place.
  const auto paint = [](Canvas& c) {
    c.Fill({0, 0, kWidth, kHeight}, kNavy);
    c.Fill({10, 10, 60, 50}, 0xFF0000);
    c.Fill({30, 20, 90, 70}, 0x00FF00);
    c.Fill({40, 30, 50, 40}, 0xFF0000);
    c.Draw(kLargeBubble, 20, 15, {0, 0, kWidth, kHeight});
    c.Fill({70, 60, 140, 90}, 0x0000FF);
    c.Draw(kSmallBubble, 100, 80, {110, 85, 150, 120});
    c.Present(std::vector<Rect>{{0, 0, kWidth, kHeight}}, Canvas::Calls::kAny);
  };
  PixelCanvas reference(kWidth, kHeight, SpriteImages());
  paint(reference);
  paint(*canvas_);
  EXPECT_EQ(Differences(reference), "");
  // Over each other as the calls are, each pixel went to the window once, in its last colour.
  EXPECT_EQ(canvas_->PixelsWritten(), PixelsIn(std::vector<Rect>{{0, 0, kWidth, kHeight}}));
}

TEST_F(WindowCanvasTest, CallsInAreasThatOverlapTakeEffectInTheirOrder) {
  // Each call lies in one area, but the areas overlap: a ground in each, and then an image in
  // the first that reaches into the second. The image must end on top where they meet, though
  // the fill under it is of the other area.
  ASSERT_NO_FATAL_FAILURE(Open(kSaverWidth, kSaverHeight));
  const std::vector<Rect> areas{{0, 0, 200, 160}, {150, 100, kSaverWidth, kSaverHeight}};
  const auto paint = [&](Canvas& c) {
    c.Fill({0, 0, kSaverWidth, kSaverHeight}, kNavy);
    c.Present(std::vector<Rect>{{0, 0, kSaverWidth, kSaverHeight}}, Canvas::Calls::kAny);
    c.Fill(areas[0], 0xFF0000);
    c.Fill(areas[1], 0x00FF00);
    c.Draw(kLargeBubble, 120, 80, areas[0]);
    c.Present(areas, Canvas::Calls::kAny);
  };
  PixelCanvas reference(kSaverWidth, kSaverHeight, SpriteImages());
  paint(reference);
  paint(*canvas_);
  EXPECT_EQ(Differences(reference), "");
  // The pixels the two areas share went to the window once.
  const Rect shared = Intersect(areas[0], areas[1]);
  EXPECT_EQ(canvas_->PixelsWritten(), PixelsIn(areas) - PixelsIn(std::vector<Rect>{shared}));
}

TEST_F(WindowCanvasTest, ShowsWhatTheMemoryCanvasShowsTickByTick) {
  // Two runs of the saver in step, one painting each canvas: the bubbles rise out at the top,
  // come back in at the bottom and cross the side edges, over and behind each other.
  ASSERT_NO_FATAL_FAILURE(Open(kSaverWidth, kSaverHeight));
  SaverRig memory(kSaverWidth, kSaverHeight), on_window(kSaverWidth, kSaverHeight);
  PixelCanvas reference(kSaverWidth, kSaverHeight, SpriteImages());
  for (SaverRig* saver : {&memory, &on_window}) {
    saver->runtime.Load();
    saver->runtime.Shown({}, {});
  }
  memory.runtime.Paint(reference);
  on_window.runtime.Paint(*canvas_);
  int presents = 0;
  for (int tick = 0; tick < 300; ++tick) {
    if (tick == 100) {
      memory.runtime.Exposed({-20, 100, 200, 400});
      on_window.runtime.Exposed({-20, 100, 200, 400});
      memory.runtime.Paint(reference);
      on_window.runtime.Paint(*canvas_);
    }
    ASSERT_EQ(Differences(reference), "") << "tick " << tick;
    if (reference.PresentCalls() != presents) {
      // The areas of a paint are disjoint: each of their pixels went to the window once.
      presents = reference.PresentCalls();
      ASSERT_EQ(canvas_->PixelsWritten(), PixelsIn(reference.LastPresented())) << "tick " << tick;
    }
    memory.runtime.TimerFired(reference);
    on_window.runtime.TimerFired(*canvas_);
  }
}

TEST_F(WindowCanvasTest, LargeAreasAndAreasAtTheEdgesShowWhatTheMemoryCanvasShows) {
  // Over a navy window, each case paints the whole window yellow and then, in every area it
  // presents, calls that overlap one another and cross the seams a tile's side in: a red ground,
  // a green band, a large bubble centred on the area's corner (its image partly outside the
  // window where the corner is the window's), one straddling the seams a tile in, and a
  // blue fill over that bubble. Only the areas may change on the window, and each of their
  // pixels once: no yellow shows.
  constexpr int kSide = kTileSide;
  struct Case {
    const char* what;
    std::vector<Rect> areas;
  };
  const Case cases[] = {
      {"the whole window", {{0, 0, kTiledWidth, kTiledHeight}}},
      {"larger than a tile both ways, off the grid", {{7, 9, 590, 430}}},
      {"one pixel more than a tile both ways", {{100, 50, 101 + kSide, 51 + kSide}}},
      {"a tile's size in the bottom-right corner",
       {{kTiledWidth - kSide, kTiledHeight - kSide, kTiledWidth, kTiledHeight}}},
      {"strips along the four edges",
       {{0, 0, kTiledWidth, 20},
        {0, kTiledHeight - 20, kTiledWidth, kTiledHeight},
        {0, 20, 15, kTiledHeight - 20},
        {kTiledWidth - 15, 20, kTiledWidth, kTiledHeight - 20}}},
      {"the four corners and a pixel", {{0, 0, 50, 50},
                                        {kTiledWidth - 50, 0, kTiledWidth, 50},
                                        {0, kTiledHeight - 50, 50, kTiledHeight},
                                        {kTiledWidth - 50, kTiledHeight - 50, kTiledWidth,
                                         kTiledHeight},
                                        {300, 200, 301, 201}}},
  };
  const int large = SpriteImages()[kLargeBubble].width;
  const auto draw = [&](Canvas& c, int x, int y, const Rect& area) {
    const Rect clip = Intersect(area, {x, y, x + large, y + large});
    if (!clip.Empty()) c.Draw(kLargeBubble, x, y, clip);
  };
  ASSERT_NO_FATAL_FAILURE(Open(kTiledWidth, kTiledHeight));
  for (const Case& test : cases) {
    const auto paint = [&](Canvas& c) {
      c.Fill({0, 0, kTiledWidth, kTiledHeight}, kNavy);
      c.Present(std::vector<Rect>{{0, 0, kTiledWidth, kTiledHeight}}, Canvas::Calls::kAny);
      c.Fill({0, 0, kTiledWidth, kTiledHeight}, 0xFFFF00);
      for (const Rect& area : test.areas) {
        c.Fill(area, 0xFF0000);
        const int middle = (area.top + area.bottom) / 2;
        c.Fill(Intersect(area, {0, middle - 40, kTiledWidth, middle + 40}), 0x00FF00);
        draw(c, area.left - large / 2, area.top - large / 2, area);
        const int seam_x = area.left + kSide - large / 2;
        const int seam_y = area.top + kSide - large / 2;
        draw(c, seam_x, seam_y, area);
        c.Fill(Intersect(area, {seam_x + 20, seam_y + 20, seam_x + 60, seam_y + 60}), 0x0000FF);
      }
      c.Present(test.areas, Canvas::Calls::kAny);
    };
    PixelCanvas reference(kTiledWidth, kTiledHeight, SpriteImages());
    paint(reference);
    paint(*canvas_);
    EXPECT_EQ(Differences(reference), "") << test.what;
    EXPECT_EQ(canvas_->PixelsWritten(), PixelsIn(test.areas)) << test.what;
  }
}

}  // namespace
}  // namespace tavik::ui::x11
