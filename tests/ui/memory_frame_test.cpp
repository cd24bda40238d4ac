// The pixel kernel of the memory canvases: frames speak in window coordinates wherever they
// stand, and a fill or a copy touches only the pixels that lie in every frame and area involved.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ui/memory_frame.hpp"

namespace tavik::ui {
namespace {

constexpr std::uint32_t kBefore = 0x111111;

// A frame holding `area`, every pixel kBefore.
struct Owned {
  explicit Owned(const Rect& where) : area(where), pixels(PixelCount(where), kBefore) {}
  Frame View() { return {pixels.data(), area}; }
  std::uint32_t At(int x, int y) const { return pixels[Offset(x - area.left, y - area.top, area.Width())]; }
  Rect area;
  std::vector<std::uint32_t> pixels;
};

// "" when exactly the pixels of `frame` inside `changed` hold what `expected` says.
template <typename Expected>
std::string Check(const Owned& frame, const Rect& changed, Expected expected) {
  for (int y = frame.area.top; y < frame.area.bottom; ++y) {
    for (int x = frame.area.left; x < frame.area.right; ++x) {
      const bool inside = Contains(changed, {x, y, x + 1, y + 1});
      const std::uint32_t want = inside ? expected(x, y) : kBefore;
      if (frame.At(x, y) != want) return "at " + std::to_string(x) + "," + std::to_string(y);
    }
  }
  return "";
}

TEST(MemoryFrame, FillTouchesOnlyTheAreaWithinTheFrame) {
  struct Case {
    const char* what;
    Rect frame;
    Rect area;
  };
  const Case cases[] = {
      {"inside a frame at the origin", {0, 0, 8, 6}, {2, 1, 5, 4}},
      {"over a frame at its own place", {10, 20, 18, 26}, {12, 18, 30, 22}},
      {"one row", {0, 0, 8, 6}, {0, 5, 8, 6}},
      {"one column at a negative place", {-4, -3, 4, 3}, {-4, -10, -3, 10}},
      {"wholly outside", {0, 0, 8, 6}, {8, 0, 12, 6}},
      {"empty", {0, 0, 8, 6}, {3, 3, 3, 5}},
  };
  for (const Case& test : cases) {
    Owned frame(test.frame);
    Fill(frame.View(), test.area, 0xABCDEF);
    EXPECT_EQ(Check(frame, Intersect(test.area, test.frame), [](int, int) { return 0xABCDEFu; }),
              "")
        << test.what;
  }
}

TEST(MemoryFrame, CopyMovesEachPixelToTheSamePlaceOfTheWindow) {
  // The source's pixel at window point (x, y) is x * 256 + y, so a pixel copied to a wrong
  // place shows.
  struct Case {
    const char* what;
    Rect from;
    Rect to;
    Rect area;
  };
  const Case cases[] = {
      {"between frames at the origin", {0, 0, 10, 8}, {0, 0, 10, 8}, {2, 2, 7, 5}},
      {"from an image placed on the window into a piece of its own", {30, 40, 40, 50},
       {33, 41, 38, 60}, {0, 0, 100, 100}},
      {"area beyond both", {-5, -5, 5, 5}, {0, 0, 20, 20}, {-10, 2, 30, 3}},
      {"frames apart", {0, 0, 5, 5}, {5, 0, 10, 5}, {0, 0, 10, 5}},
  };
  for (const Case& test : cases) {
    std::vector<std::uint32_t> source(PixelCount(test.from));
    for (int y = test.from.top; y < test.from.bottom; ++y) {
      for (int x = test.from.left; x < test.from.right; ++x) {
        source[Offset(x - test.from.left, y - test.from.top, test.from.Width())] =
            static_cast<std::uint32_t>((x + 100) * 256 + (y + 100));
      }
    }
    Owned to(test.to);
    Copy({source.data(), test.from}, to.View(), test.area);
    const Rect changed = Intersect(Intersect(test.area, test.from), test.to);
    EXPECT_EQ(Check(to, changed,
                    [](int x, int y) { return static_cast<std::uint32_t>((x + 100) * 256 + (y + 100)); }),
              "")
        << test.what;
  }
}

}  // namespace
}  // namespace tavik::ui
