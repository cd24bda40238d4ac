// The X11 canvas against the in-memory one: the same drawing calls must leave the same pixels
// on a real window. Runs in a virtual display of its own (in_virtual_display.sh).
// GoogleTest before Xlib, whose macro None would break it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tests/ui/fake_backend.hpp"
#include "ui/design.hpp"
#include "ui/pixel_canvas.hpp"
#include "ui/runtime.hpp"
#include "ui/x11/pixmap_canvas.hpp"

namespace tavik::ui::x11 {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// An override-redirect window in the top-left corner of the screen, mapped and exposed, with a
// PixmapCanvas on it.
class OnAWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr) << "no X display";
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.event_mask = ExposureMask;
    window_ = XCreateWindow(display_, DefaultRootWindow(display_), 0, 0, kWidth, kHeight, 0,
                            CopyFromParent, InputOutput, CopyFromParent,
                            CWOverrideRedirect | CWEventMask, &attributes);
    XMapRaised(display_, window_);
    XEvent event;
    XWindowEvent(display_, window_, ExposureMask, &event);
    canvas_.emplace(display_, window_, kWidth, kHeight, Runtime::Images());
  }
  void TearDown() override {
    if (display_ == nullptr) return;
    canvas_.reset();
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }

  // The window's pixels as 0x00RRGGBB, row by row.
  std::vector<std::uint32_t> WindowPixels() {
    XSync(display_, False);
    XImage* image = XGetImage(display_, window_, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
    std::vector<std::uint32_t> pixels;
    if (image == nullptr) return pixels;
    const auto channel = [](unsigned long pixel, unsigned long mask) {
      while (mask != 0 && (mask & 1UL) == 0) {
        mask >>= 1;
        pixel >>= 1;
      }
      return static_cast<std::uint32_t>(pixel & mask);
    };
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const unsigned long p = XGetPixel(image, x, y);
        pixels.push_back(channel(p, image->red_mask) << 16 | channel(p, image->green_mask) << 8 |
                         channel(p, image->blue_mask));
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
        std::snprintf(text, sizeof text, "at %zu,%zu: %06x, not %06x", i % kWidth, i / kWidth,
                      shown[i], reference.Window()[i]);
        return text;
      }
    }
    return "";
  }

  Display* display_ = nullptr;
  Window window_ = 0;
  std::optional<PixmapCanvas> canvas_;
};

TEST_F(OnAWindow, OverlappingCallsTakeEffectInTheirOrder) {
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
    c.Present(std::vector<Rect>{{0, 0, kWidth, kHeight}});
  };
  PixelCanvas reference(kWidth, kHeight, Runtime::Images());
  paint(reference);
  paint(*canvas_);
  EXPECT_EQ(Differences(reference), "");
}

TEST_F(OnAWindow, ShowsWhatTheMemoryCanvasShowsTickByTick) {
  // Two runs of the saver in step, one painting each canvas: the bubbles rise out at the top,
  // come back in at the bottom and cross the side edges, over and behind each other.
  FakeBackend memory_backend(kWidth, kHeight), window_backend(kWidth, kHeight);
  Runtime memory(memory_backend), on_window(window_backend);
  PixelCanvas reference(kWidth, kHeight, Runtime::Images());
  memory.Start();
  on_window.Start();
  memory.Sprites().InvalidateAll();
  on_window.Sprites().InvalidateAll();
  for (int tick = 0; tick < 300; ++tick) {
    if (tick == 100) {
      memory.Sprites().Invalidate({-20, 100, 200, 400});
      on_window.Sprites().Invalidate({-20, 100, 200, 400});
    }
    memory.Sprites().Paint(reference);
    on_window.Sprites().Paint(*canvas_);
    ASSERT_EQ(Differences(reference), "") << "tick " << tick;
    memory.Tick();
    on_window.Tick();
  }
}

}  // namespace
}  // namespace tavik::ui::x11
