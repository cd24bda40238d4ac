// wayland-baseline is measured against tavik on the claim that it damages exactly what tavik
// damages: its rectangles must stand where tavik's runtime puts the bubbles, on every tick.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <tuple>
#include <vector>

#include "tests/ui/saver_rig.hpp"
#include "tools/baseline/bubble_rects.hpp"

namespace tavik::ui {
namespace {

// A canvas that the compositor tells where every sprite stands.
class PlacesCanvas final : public Canvas {
 public:
  void Fill(const Rect&, std::uint32_t) override {}
  void Draw(int, int, int, const Rect&) override {}
  void Present(std::span<const Rect>, Calls) override {}
  bool PlacesSprites() const override { return true; }
  void Place(std::span<const SpritePlace> back_to_front) override {
    places.clear();
    for (const SpritePlace& place : back_to_front) places.push_back(place.bounds);
  }
  std::vector<Rect> places;
};

std::vector<Rect> Sorted(std::vector<Rect> rects) {
  std::sort(rects.begin(), rects.end(), [](const Rect& a, const Rect& b) {
    return std::tie(a.left, a.top, a.right, a.bottom) < std::tie(b.left, b.top, b.right, b.bottom);
  });
  return rects;
}

class BubbleRectsFollow : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(BubbleRectsFollow, TheRuntimesBubblesTickByTick) {
  const auto [width, height] = GetParam();
  SaverRig saver(width, height);
  PlacesCanvas canvas;
  saver.runtime.Load();
  saver.runtime.Shown({}, {});
  saver.runtime.Paint(canvas);
  baseline::BubbleRects rects(width, height);
  // Long enough for every bubble to leave the screen and come back in at a drawn place a few times.
  for (int tick = 0; tick <= 2000; ++tick) {
    std::vector<Rect> expected;
    for (int i = 0; i < baseline::BubbleRects::kCount; ++i) expected.push_back(rects.Place(i));
    ASSERT_EQ(Sorted(canvas.places), Sorted(expected)) << "after " << tick << " ticks";
    saver.runtime.TimerFired(canvas);
    rects.Rise();
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, BubbleRectsFollow,
                         ::testing::Values(std::tuple{1920, 1080}, std::tuple{3840, 2160},
                                           std::tuple{1024, 768}));

}  // namespace
}  // namespace tavik::ui
