// How an output's saver gives its frames to a compositor (fake_compositor.hpp): where a surface
// pixel is a device pixel, each bubble a subsurface at its exact place, cut at the output's
// edge, all moved with one commit of the saver's surface; elsewhere whole buffers painted; and a
// new screen built when the compositor gives the surface a new size.
#include <gtest/gtest.h>
#include <wayland-server.h>

#include <cstdint>
#include <string>

#include "tests/wayland/fake_compositor.hpp"

namespace tavik::ui::wayland {
namespace {

using testing::FakeCompositor;
using testing::FakeSetup;
using testing::FakeSurface;

constexpr std::uint32_t kTouchAndKeyboard = WL_SEAT_CAPABILITY_TOUCH | WL_SEAT_CAPABILITY_KEYBOARD;
constexpr int kSprites = 20;

// What the frames showed of the subsurfaces, as the script saw them.
struct Seen {
  int frames_with_sprites = 0;
  int cut = 0;     // frames where a bubble showed only its part inside the output
  int hidden = 0;  // frames where a bubble stood wholly outside
};

// Checks each subsurface of the saver's surface `index` as the compositor would show it: no
// input taken, nothing scaled, every pixel of it on the output `screen`.
void CheckSprites(const FakeCompositor& c, std::size_t index, const Rect& screen, Seen& seen) {
  const auto children = c.Children(index);
  if (children.empty()) return;
  ++seen.frames_with_sprites;
  EXPECT_EQ(children.size(), static_cast<std::size_t>(kSprites));
  bool cut = false;
  bool hidden = false;
  for (const FakeSurface* sprite : children) {
    EXPECT_FALSE(sprite->takes_input) << "the pointer over a bubble is over the saver";
    const auto& shows = sprite->current;
    if (shows.buffer == nullptr) {
      hidden = true;
      continue;
    }
    const Rect shown = sprite->Shown();
    EXPECT_TRUE(Contains(screen, shown)) << "a bubble reaches past the output's edge at "
                                         << shown.left << ", " << shown.top;
    if (shows.source[2] > 0) {
      cut = true;
      // A part of the image, shown at its own size.
      const Rect source{wl_fixed_to_int(shows.source[0]), wl_fixed_to_int(shows.source[1]),
                        wl_fixed_to_int(shows.source[0] + shows.source[2]),
                        wl_fixed_to_int(shows.source[1] + shows.source[3])};
      EXPECT_TRUE(Contains(Rect{0, 0, shows.buffer_width, shows.buffer_height}, source));
      EXPECT_EQ(source.Width(), shown.Width());
      EXPECT_EQ(source.Height(), shown.Height());
    } else {
      EXPECT_EQ(shows.destination[0], -1) << "an image scaled";
    }
  }
  seen.cut += cut;
  seen.hidden += hidden;
}

TEST(OutputSaver, AtScaleOneTheCompositorComposesTheBubbles) {
  Seen seen;
  const Rect screen{0, 0, 320, 240};
  FakeCompositor compositor(
      FakeSetup{.capabilities = kTouchAndKeyboard, .subsurfaces = true},
      [&](FakeCompositor& c, int frames) {
        CheckSprites(c, 0, screen, seen);
        if (frames == 300) c.TouchDown(0);
      });
  const auto [status, unloaded] = compositor.RunSaver();
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(unloaded);
  const FakeSurface& saver = compositor.Top(0);
  // The ground, drawn once, and then nothing but the bubbles' moves: one commit a tick at most,
  // past the first that asks for the size, the ground's and the first show's.
  EXPECT_GT(seen.frames_with_sprites, 250);
  EXPECT_LE(saver.commits, compositor.Ticks() + 3);
  EXPECT_EQ(saver.current.buffer_width, 320);
  EXPECT_EQ(saver.current.buffer_height, 240);
  // On an output this small the bubbles cross its edges within the run.
  EXPECT_GT(seen.cut, 0);
}

TEST(OutputSaver, WhereASurfacePixelIsNotADevicePixelTheSaverPaintsBuffers) {
  int frames_seen = 0;
  FakeCompositor compositor(
      FakeSetup{.capabilities = kTouchAndKeyboard, .scale = 2, .subsurfaces = true},
      [&](FakeCompositor& c, int frames) {
        EXPECT_TRUE(c.Children(0).empty());
        frames_seen = frames;
        if (frames == 30) c.TouchDown(0);
      });
  const auto [status, unloaded] = compositor.RunSaver();
  EXPECT_TRUE(unloaded);
  EXPECT_GE(frames_seen, 30);
  // Painted at the device size, and a new buffer with every frame.
  EXPECT_EQ(compositor.Top(0).current.buffer_width, 320);
  EXPECT_GE(compositor.Top(0).presented, 30);
}

TEST(OutputSaver, ANewSizeIsANewScreenOfSubsurfaces) {
  Seen before;
  Seen after;
  int resized_at = 0;
  FakeCompositor compositor(
      FakeSetup{.capabilities = kTouchAndKeyboard, .subsurfaces = true},
      [&](FakeCompositor& c, int frames) {
        if (resized_at == 0) {
          CheckSprites(c, 0, {0, 0, 320, 240}, before);
          if (frames == 20) {
            c.Resize(0, 200, 150);
            resized_at = frames;
          }
          return;
        }
        // The saver commits nothing more of its old screen once told the new size.
        CheckSprites(c, 0, {0, 0, 200, 150}, after);
        if (frames == resized_at + 60) c.TouchDown(0);
      });
  const auto [status, unloaded] = compositor.RunSaver();
  EXPECT_TRUE(unloaded);
  EXPECT_GT(before.frames_with_sprites, 10);
  EXPECT_GT(after.frames_with_sprites, 40);
  EXPECT_EQ(compositor.Top(0).current.buffer_width, 200);
}

}  // namespace
}  // namespace tavik::ui::wayland
