/*
 * Drives a Runtime that has no display through SaverRig and checks what it does in answer to load,
 * show, ticks, input and paint. The order matters: construction places the sprites, Load hides the
 * pointer and lets events in, Shown records where the pointer rests and allows painting, and an
 * ending input unloads the runtime for good. Results are read back from the scene's sprite
 * rectangles, the unloaded flag, the tick count and the pointer counter that the runtime shares
 * with the rig.
 */
#include "ui/runtime/runtime.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

#include "tests/ui/saver_rig.hpp"
#include "ui/runtime/design.hpp"
#include "ui/paint/pixel_canvas.hpp"
#include "ui/paint/sprite_images.hpp"

namespace tavik::ui {
namespace {

using std::chrono::milliseconds;

struct Started : SaverRig {
  explicit Started(int width = 1024, int height = 768) : SaverRig(width, height) {
    runtime.Load();
  }
};

TEST(Runtime, StartPlacesTheDesignedSpritesAndHidesThePointer) {
  Started s;
  // The rig's counter starts at 0, so one hiding step leaves -1.
  EXPECT_EQ(s.pointer.Count(), -1);
  EXPECT_EQ(s.pointer.Calls(), 1);
  EXPECT_FALSE(s.runtime.Unloaded());
  EXPECT_EQ(s.runtime.Scene().Width(), 1024);
  EXPECT_EQ(s.runtime.Scene().Height(), 768);
  EXPECT_EQ(s.runtime.Scene().SpriteRect(0), (Rect{128, 88, 228, 188}));
  // Sprites 14 and 15 sit on either side of the size change: 404 - 304 = 100 pixels, then 518 -
  // 448 = 70.
  EXPECT_EQ(s.runtime.Scene().SpriteRect(14), (Rect{304, 200, 404, 300}));
  EXPECT_EQ(s.runtime.Scene().SpriteRect(15), (Rect{448, 80, 518, 150}));
  EXPECT_EQ(s.runtime.Scene().SpriteRect(16), (Rect{256, -8, 326, 62}));
  EXPECT_EQ(s.runtime.Scene().SpriteRect(19), (Rect{0, 0, 70, 70}));
}

TEST(Runtime, TheFirstTickGathersTheBubblesAtTheTopLeft) {
  Started s;
  s.Tick();
  // Bubble 0: top -70 to -60 twips, left sin(2/90 + 2.5) * 15360 / 100 = 89.168 twips.
  const Rect r0 = s.runtime.Scene().SpriteRect(0);
  // At 15 twips to the pixel, 89.168 twips is 5.94 pixels, which rounds to 6. The top lies between
  // -4.67 and -4, so either -5 or -4 is accepted.
  EXPECT_EQ(r0.left, 6);
  EXPECT_GE(r0.top, -5);
  EXPECT_LE(r0.top, -4);
  // Bubble 19: top -260 to -250 twips, left -153.12 twips.
  const Rect r19 = s.runtime.Scene().SpriteRect(19);
  // -153.12 / 15 = -10.2. The top needs no range here, because -17.33 and -16.67 both round to
  // -17.
  EXPECT_EQ(r19.left, -10);
  EXPECT_EQ(r19.top, -17);
}

// Every way in which input ends the saver: the pointer comes back once, the window is unloaded
// once, and nothing that follows reaches the form.
TEST(Runtime, EachEndingInputUnloadsOnceAndDropsWhatFollows) {
  struct Case {
    const char* what;
    std::function<void(Runtime&)> input;
  };
  // The move cases send two positions, since the first is merely remembered and the second has to
  // differ from it in x or y.
  const Case cases[] = {
      {"a key", [](Runtime& r) { r.KeyDown(16, 1); }},
      {"a button press", [](Runtime& r) { r.ButtonDown(1, 0, 300, 200); }},
      {"a button release, whose click is dropped", [](Runtime& r) { r.ButtonUp(2, 0, 5, 5); }},
      {"a move in x", [](Runtime& r) { r.PointerMoved({10, 20, 0, 0}); r.PointerMoved({11, 20, 0, 0}); }},
      {"a move in y", [](Runtime& r) { r.PointerMoved({10, 20, 0, 0}); r.PointerMoved({10, 19, 0, 0}); }},
      {"a move with a button held", [](Runtime& r) { r.PointerMoved({0, 0, 1, 0}); r.PointerMoved({0, 1, 1, 0}); }},
  };
  for (const Case& c : cases) {
    // A new rig for each case, because an unloaded runtime stays unloaded.
    Started s;
    s.Tick();
    c.input(s.runtime);
    EXPECT_TRUE(s.runtime.Unloaded()) << c.what;
    EXPECT_EQ(s.pointer.Count(), 0) << c.what;

    // Taken after the ending, so a later tick that still moved the bubble would show as a
    // difference.
    const Rect before = s.runtime.Scene().SpriteRect(0);
    s.Tick();
    s.runtime.ButtonUp(1, 0, 0, 0);
    s.runtime.KeyDown(65, 0);
    s.runtime.PointerMoved({500, 500, 0, 0});
    EXPECT_EQ(s.runtime.Scene().SpriteRect(0), before) << c.what;
    EXPECT_EQ(s.pointer.Count(), 0) << c.what;  // FormEnd ran once
  }
}

// Ticks run between the reports to show that animating does not disturb the remembered position.
TEST(Runtime, APointerThatStaysWhereItWasFirstSeenKeepsTheSaverRunning) {
  Started s;
  for (int i = 0; i < 5; ++i) {
    s.runtime.PointerMoved({512, 384, 0, 0});
    s.Tick();
  }
  EXPECT_FALSE(s.runtime.Unloaded());
  EXPECT_EQ(s.pointer.Count(), -1);
}

// Uses SaverRig directly, as Started would already have loaded the runtime.
TEST(Runtime, EventsBeforeTheLoadAreDropped) {
  SaverRig s(640, 480);
  s.Tick();
  s.runtime.KeyDown(1, 0);
  s.runtime.ButtonUp(1, 0, 0, 0);
  s.runtime.Shown({1, 1, 0, 0}, milliseconds(0));
  EXPECT_FALSE(s.runtime.Unloaded());
  EXPECT_EQ(s.pointer.Calls(), 0);
  EXPECT_EQ(s.runtime.Ticks(), 0);
  // The window and its sprites exist from the creation, at their designed places.
  EXPECT_EQ(s.runtime.Scene().SpriteRect(19), (Rect{0, 0, 70, 70}));
}

TEST(Runtime, LoadsOnce) {
  Started s;
  EXPECT_THROW(s.runtime.Load(), std::logic_error);
}

// The show reports where the pointer is as the first movement: the same place later changes
// nothing, any other place ends the saver.
TEST(Runtime, TheShowRecordsWhereThePointerIs) {
  struct Case {
    const char* what;
    PointerState later;
    bool ends;
  };
  const Case cases[] = {
      {"the same place, buttons and shift aside", {40, 30, 1, 4}, false},
      {"one pixel right", {41, 30, 0, 0}, true},
      {"one pixel up", {40, 29, 0, 0}, true},
  };
  for (const Case& c : cases) {
    Started s;
    // The show stands in for the first report, so a single later move is enough to end the saver.
    s.runtime.Shown({40, 30, 0, 0}, milliseconds(0));
    EXPECT_FALSE(s.runtime.Unloaded()) << c.what;
    s.runtime.PointerMoved(c.later);
    EXPECT_EQ(s.runtime.Unloaded(), c.ends) << c.what;
  }
}

TEST(Runtime, NothingIsPaintedBeforeTheShowAndAllOfTheWindowAtIt) {
  Started s(200, 100);
  PixelCanvas canvas(200, 100, SpriteImages());
  s.runtime.Paint(canvas);
  EXPECT_EQ(canvas.PresentCalls(), 0);
  s.runtime.Shown({}, milliseconds(0));
  s.runtime.Paint(canvas);
  EXPECT_EQ(canvas.PresentCalls(), 1);
  EXPECT_EQ(canvas.At(199, 99), kNavy);
  // No tick has run, so sprite 19 still has its designed corner at (0, 0) and its image's first
  // pixel lands there.
  EXPECT_EQ(canvas.At(0, 0), SpriteImages()[kSmallBubble].pixels[0]);  // sprite 19
  // Nothing changed since: nothing more to present.
  s.runtime.Paint(canvas);
  EXPECT_EQ(canvas.PresentCalls(), 1);
}

TEST(Runtime, RunsOnTallAndWideScreens) {
  // 2560 pixels are 38,400 twips: more than a 16-bit height could hold.
  for (auto [width, height] : {std::pair{1440, 2560}, std::pair{3840, 2160}, std::pair{1, 1}}) {
    Started s(width, height);
    // An exception thrown by a tick would fail the test as well.
    for (int i = 0; i < 2000; ++i) s.Tick();
    EXPECT_FALSE(s.runtime.Unloaded()) << width << "x" << height;
  }
}

TEST(Runtime, RestorePointerShowsThePointerHoweverDeepItWasHidden) {
  struct Case {
    std::int32_t count;
    std::int32_t after;
  };
  // The count goes up at least one step, then on until it is no longer negative: -5 takes five
  // steps to 0, while 0 still goes to 1.
  for (const Case& c : {Case{-1, 0}, Case{-5, 0}, Case{0, 1}, Case{3, 4}}) {
    SaverRig s(100, 100, c.count);
    s.runtime.RestorePointer();
    EXPECT_EQ(s.pointer.Count(), c.after) << c.count;
  }
}

TEST(Runtime, TheImagesAreTheLargeAndTheSmallBubble) {
  const auto& images = SpriteImages();
  EXPECT_EQ(images[kLargeBubble].width, 100);
  EXPECT_EQ(images[kLargeBubble].height, 100);
  EXPECT_EQ(images[kSmallBubble].width, 70);
  EXPECT_EQ(images[kSmallBubble].height, 70);
}

}  // namespace
}  // namespace tavik::ui
