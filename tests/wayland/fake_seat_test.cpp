// The Wayland backend against a compositor of the test's own (fake_compositor.hpp): what a seat
// tells the saver that no compositor here can be made to tell, a finger on the screen above
// all, and how the keyboard's coming and going is judged.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "tests/wayland/fake_compositor.hpp"
#include "ui/runtime/tick_schedule.hpp"

namespace tavik::ui::wayland {
namespace {

using testing::FakeCompositor;
using testing::FakeSetup;

constexpr std::uint32_t kTouchAndKeyboard = WL_SEAT_CAPABILITY_TOUCH | WL_SEAT_CAPABILITY_KEYBOARD;

// Each case ends the saver (Run returns 0): by an input through a saver's runtime, which
// unloads it, or by the keyboard's going to another client, which unloads none. A case whose
// keyboard stays with the saver touches it later, and so shows that it was still running.
struct Case {
  const char* name;
  int outputs;
  FakeCompositor::Script script;
  bool by_input;  // ended by the touch rather than by losing the keyboard
};

const Case kCases[] = {
    {"a touch ends it", 1,
     [](FakeCompositor& c, int frames) {
       if (frames == 3) c.TouchDown(0);
     },
     true},
    {"a touch on another output's saver ends it", 2,
     [](FakeCompositor& c, int frames) {
       if (frames == 8 && c.Surfaces() == 2) c.TouchDown(1);
     },
     true},
    {"the keyboard's going to another client ends it", 1,
     [](FakeCompositor& c, int frames) {
       if (frames == 2) c.KeyboardEnter(0);
       if (frames == 4) c.KeyboardLeave(0);
     },
     false},
    {"the keyboard taken and given straight back to its surface ends it", 1,
     [](FakeCompositor& c, int frames) {
       if (frames == 2) c.KeyboardEnter(0);
       if (frames == 4) {
         c.KeyboardLeave(0);
         c.KeyboardEnter(0);
       }
     },
     false},
    {"the keyboard moving between its own surfaces does not end it", 2,
     [](FakeCompositor& c, int frames) {
       if (frames == 2) c.KeyboardEnter(0);
       if (frames == 4) {
         c.KeyboardLeave(0);
         c.KeyboardEnter(1);
       }
       if (frames == 16) c.TouchDown(0);
     },
     true},
    {"the keyboard leaving with its output, and coming back later, does not end it", 2,
     [](FakeCompositor& c, int frames) {
       if (frames == 2) c.KeyboardEnter(0);
       if (frames == 4) c.RemoveOutput(0);
       if (frames == 10) c.KeyboardEnter(1);
       if (frames == 16) c.TouchDown(1);
     },
     true},
    {"a keyboard the saver never had does not end it", 1,
     [](FakeCompositor& c, int frames) {
       if (frames == 16) c.TouchDown(0);
     },
     true},
};

TEST(FakeSeat, EndsOnTouchAndOnLosingTheKeyboard) {
  for (const Case& test : kCases) {
    SCOPED_TRACE(test.name);
    FakeCompositor compositor(FakeSetup{.outputs = test.outputs, .capabilities = kTouchAndKeyboard},
                              test.script);
    const auto [status, unloaded] = compositor.RunSaver();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(unloaded, test.by_input);
  }
}

// A compositor that shows nothing asks for no frame: the saver ticks no more until it asks
// again, then goes on at the schedule's rate, with no burst of the ticks it missed; input ends
// it all the while. A saver that ticked in the dark would deliver a second's worth more.
TEST(FakeSeat, TicksOnlyWhileSeen) {
  using namespace std::chrono_literals;
  const Case cases[] = {
      {"dark for a second and a half, then shown again", 1,
       [](FakeCompositor& c, int frames) {
         if (frames == 4) c.Sleep(1500ms);
         if (frames == 12) c.TouchDown(0);
       },
       true},
      {"a key while dark ends it", 1,
       [](FakeCompositor& c, int frames) {
         if (frames == 2) c.KeyboardEnter(0);
         if (frames == 4) c.Sleep(1500ms, [](FakeCompositor& dark) { dark.Key(); });
       },
       true},
  };
  const double per_second = 1.0 / std::chrono::duration<double>(kTickPeriod).count();
  // Whichever way it gives its frames: painted buffers, or bubbles the compositor composes.
  for (const bool subsurfaces : {false, true}) {
    for (const Case& test : cases) {
      SCOPED_TRACE(std::string(test.name) + (subsurfaces ? ", subsurfaces" : ", buffers"));
      FakeCompositor compositor(FakeSetup{.outputs = test.outputs,
                                          .capabilities = kTouchAndKeyboard,
                                          .subsurfaces = subsurfaces},
                                test.script);
      const auto [status, unloaded] = compositor.RunSaver();
      EXPECT_EQ(status, 0);
      EXPECT_TRUE(unloaded);
      // What it may tick while seen, the few ticks before it takes the silence for darkness,
      // and the one with which it goes on.
      EXPECT_LE(compositor.Ticks(), per_second * compositor.SeenSeconds() + 16)
          << "seen for " << compositor.SeenSeconds() << " s";
      EXPECT_GT(compositor.Ticks(), 0);
    }
  }
}

}  // namespace
}  // namespace tavik::ui::wayland
