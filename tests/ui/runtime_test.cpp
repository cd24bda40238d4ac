#include "ui/runtime.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

#include "tests/ui/fake_backend.hpp"
#include "ui/design.hpp"

namespace tavik::ui {
namespace {

struct Started {
  explicit Started(int width = 1024, int height = 768) : backend(width, height), runtime(backend) {
    runtime.Start();
  }
  FakeBackend backend;
  Runtime runtime;
};

TEST(Runtime, StartPlacesTheDesignedSpritesAndHidesThePointer) {
  Started s;
  EXPECT_EQ(s.backend.Counter().Count(), -1);
  EXPECT_EQ(s.backend.Counter().Calls(), 1);
  EXPECT_FALSE(s.runtime.Unloaded());
  EXPECT_EQ(s.runtime.Sprites().Width(), 1024);
  EXPECT_EQ(s.runtime.Sprites().Height(), 768);
  EXPECT_EQ(s.runtime.Sprites().SpriteRect(0), (Rect{128, 88, 228, 188}));
  EXPECT_EQ(s.runtime.Sprites().SpriteRect(14), (Rect{304, 200, 404, 300}));
  EXPECT_EQ(s.runtime.Sprites().SpriteRect(15), (Rect{448, 80, 518, 150}));
  EXPECT_EQ(s.runtime.Sprites().SpriteRect(16), (Rect{256, -8, 326, 62}));
  EXPECT_EQ(s.runtime.Sprites().SpriteRect(19), (Rect{0, 0, 70, 70}));
}

TEST(Runtime, TheFirstTickGathersTheBubblesAtTheTopLeft) {
  Started s;
  s.runtime.Tick();
  // Bubble 0: top -70 to -60 twips, left sin(2/90 + 2.5) * 15360 / 100 = 89.168 twips.
  const Rect r0 = s.runtime.Sprites().SpriteRect(0);
  EXPECT_EQ(r0.left, 6);
  EXPECT_GE(r0.top, -5);
  EXPECT_LE(r0.top, -4);
  // Bubble 19: top -260 to -250 twips, left -153.12 twips.
  const Rect r19 = s.runtime.Sprites().SpriteRect(19);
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
  const Case cases[] = {
      {"a key", [](Runtime& r) { r.KeyDown(16, 1); }},
      {"a button press", [](Runtime& r) { r.ButtonDown(1, 0, 300, 200); }},
      {"a button release, whose click is dropped", [](Runtime& r) { r.ButtonUp(2, 0, 5, 5); }},
      {"a move in x", [](Runtime& r) { r.PointerMoved(0, 0, 10, 20); r.PointerMoved(0, 0, 11, 20); }},
      {"a move in y", [](Runtime& r) { r.PointerMoved(0, 0, 10, 20); r.PointerMoved(0, 0, 10, 19); }},
      {"a move with a button held", [](Runtime& r) { r.PointerMoved(1, 0, 0, 0); r.PointerMoved(1, 0, 0, 1); }},
  };
  for (const Case& c : cases) {
    Started s;
    s.runtime.Tick();
    c.input(s.runtime);
    EXPECT_TRUE(s.runtime.Unloaded()) << c.what;
    EXPECT_EQ(s.backend.unloads, 1) << c.what;
    EXPECT_EQ(s.backend.Counter().Count(), 0) << c.what;

    const Rect before = s.runtime.Sprites().SpriteRect(0);
    s.runtime.Tick();
    s.runtime.ButtonUp(1, 0, 0, 0);
    s.runtime.KeyDown(65, 0);
    s.runtime.PointerMoved(0, 0, 500, 500);
    EXPECT_EQ(s.runtime.Sprites().SpriteRect(0), before) << c.what;
    EXPECT_EQ(s.backend.unloads, 1) << c.what;
    EXPECT_EQ(s.backend.Counter().Count(), 0) << c.what;  // FormEnd ran once
  }
}

TEST(Runtime, APointerThatStaysWhereItWasFirstSeenKeepsTheSaverRunning) {
  Started s;
  for (int i = 0; i < 5; ++i) {
    s.runtime.PointerMoved(0, 0, 512, 384);
    s.runtime.Tick();
  }
  EXPECT_FALSE(s.runtime.Unloaded());
  EXPECT_EQ(s.backend.Counter().Count(), -1);
}

TEST(Runtime, EventsBeforeTheStartAreDropped) {
  FakeBackend backend(640, 480);
  Runtime runtime(backend);
  runtime.Tick();
  runtime.KeyDown(1, 0);
  runtime.ButtonUp(1, 0, 0, 0);
  EXPECT_FALSE(runtime.Unloaded());
  EXPECT_EQ(backend.Counter().Calls(), 0);
  EXPECT_THROW(runtime.Sprites(), std::logic_error);
}

TEST(Runtime, RunsOnTallAndWideScreens) {
  // 2560 pixels are 38,400 twips: more than a 16-bit height could hold.
  for (auto [width, height] : {std::pair{1440, 2560}, std::pair{3840, 2160}, std::pair{1, 1}}) {
    Started s(width, height);
    for (int i = 0; i < 2000; ++i) s.runtime.Tick();
    EXPECT_FALSE(s.runtime.Unloaded()) << width << "x" << height;
  }
}

TEST(Runtime, RestorePointerShowsThePointerHoweverDeepItWasHidden) {
  struct Case {
    std::int32_t count;
    std::int32_t after;
  };
  for (const Case& c : {Case{-1, 0}, Case{-5, 0}, Case{0, 1}, Case{3, 4}}) {
    FakeBackend backend(100, 100, c.count);
    Runtime runtime(backend);
    runtime.RestorePointer();
    EXPECT_EQ(backend.Counter().Count(), c.after) << c.count;
  }
}

TEST(Runtime, TheImagesAreTheLargeAndTheSmallBubble) {
  const auto& images = Runtime::Images();
  EXPECT_EQ(images[kLargeBubble].width, 100);
  EXPECT_EQ(images[kLargeBubble].height, 100);
  EXPECT_EQ(images[kSmallBubble].width, 70);
  EXPECT_EQ(images[kSmallBubble].height, 70);
}

}  // namespace
}  // namespace tavik::ui
