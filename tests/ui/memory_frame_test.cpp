// The pixel kernel of the memory canvases: frames speak in window coordinates wherever they
// stand, and a fill, a copy or a draw touches only the pixels that lie in every frame and area
// involved. And the canvases' check of the image a draw names.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/paint/canvas.hpp"
#include "ui/paint/memory_frame.hpp"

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

// A sprite's draw: the image's pixels where it stands, only inside the clip, into the frame
// asked for the part it covers; a draw that covers nothing asks for no frame (a buffer canvas
// would otherwise take a buffer for it).
TEST(MemoryFrame, DrawImageCopiesTheImageWhereItStandsWithinTheClip) {
  struct Case {
    const char* what;
    int x, y;
    Rect clip;
    Rect drawn;  // empty: no frame asked for
  };
  const assets::Image image{4, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};
  const Case cases[] = {
      {"all of it", 10, 20, {0, 0, 100, 100}, {10, 20, 14, 23}},
      {"a clip within it", 10, 20, {11, 21, 13, 22}, {11, 21, 13, 22}},
      {"a clip across its corner", -2, -1, {0, 0, 50, 50}, {0, 0, 2, 2}},
      {"a clip beside it", 10, 20, {14, 20, 30, 23}, {}},
  };
  for (const Case& test : cases) {
    Owned window({0, 0, 40, 40});
    Rect asked{};
    DrawImage(image, test.x, test.y, test.clip, [&](const Rect& part) {
      asked = part;
      return window.View();
    });
    EXPECT_EQ(asked, test.drawn) << test.what;
    EXPECT_EQ(Check(window, test.drawn,
                    [&](int x, int y) { return image.pixels[Offset(x - test.x, y - test.y, image.width)]; }),
              "")
        << test.what;
  }
}

TEST(ImageOf, RefusesAnIdTheCanvasHasNoImageFor) {
  const std::vector<char> images{'a', 'b'};
  EXPECT_EQ(ImageOf(images, 0), 'a');
  EXPECT_EQ(ImageOf(images, 1), 'b');
  for (const int id : {-1, 2, 1 << 30}) {
    EXPECT_THROW(ImageOf(images, id), std::out_of_range) << id;
  }
}

}  // namespace
}  // namespace tavik::ui
