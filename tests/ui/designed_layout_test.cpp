// The picture the window shows before the first tick, composed without a display from the real
// bubble images at the designed places.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "tests/ui/saver_rig.hpp"
#include "ui/runtime/design.hpp"
#include "ui/paint/pixel_canvas.hpp"
#include "ui/runtime/runtime.hpp"
#include "ui/paint/sprite_images.hpp"

namespace tavik::ui {
namespace {

constexpr std::uint32_t kCyan = 0x00FFFF;
constexpr std::uint32_t kWhite = 0xFFFFFF;

class DesignedLayout : public ::testing::Test {
 protected:
  DesignedLayout() : canvas(1024, 768, SpriteImages()) {
    saver.runtime.Load();
    saver.runtime.Shown({}, {});
    saver.runtime.Paint(canvas);
  }

  // Sprite i's own pixel at window (x, y), which must lie within it.
  static std::uint32_t ImagePixel(int i, int x, int y) {
    const DesignedSprite& d = kDesignedSprites[static_cast<std::size_t>(i)];
    const assets::Image& image = SpriteImages()[static_cast<std::size_t>(d.image_id)];
    const int column = x - d.left_twips / 15;
    const int row = y - d.top_twips / 15;
    return image.pixels[static_cast<std::size_t>(row * image.width + column)];
  }
  static bool Covers(int i, int x, int y) {
    const DesignedSprite& d = kDesignedSprites[static_cast<std::size_t>(i)];
    const int size = d.image_id == kLargeBubble ? 100 : 70;
    const int left = d.left_twips / 15;
    const int top = d.top_twips / 15;
    return x >= left && x < left + size && y >= top && y < top + size;
  }

  SaverRig saver;
  PixelCanvas canvas;
};

TEST_F(DesignedLayout, ShowsEachPixelOfTheFrontmostSpriteOnNavy) {
  std::set<std::uint32_t> colours;
  for (int y = 0; y < 768; ++y) {
    for (int x = 0; x < 1024; ++x) {
      std::uint32_t expected = kNavy;
      for (int i = 19; i >= 0; --i) {
        if (Covers(i, x, y)) {
          expected = ImagePixel(i, x, y);
          break;
        }
      }
      ASSERT_EQ(canvas.At(x, y), expected) << "at " << x << "," << y;
      colours.insert(canvas.At(x, y));
    }
  }
  EXPECT_EQ(colours, (std::set<std::uint32_t>{kNavy, kCyan, kWhite}));
  EXPECT_EQ(canvas.PresentCalls(), 1);
}

TEST_F(DesignedLayout, Sprite16IsCutOffByEightPixelsAtTheTop) {
  // The small ring's top run is image row 11, columns 31 to 37; sprite 16 stands at (256, -8).
  for (int x = 256 + 31; x <= 256 + 37; ++x) {
    EXPECT_EQ(canvas.At(x, 3), kCyan) << x;
    EXPECT_EQ(canvas.At(x, 11), kNavy) << x;
  }
  for (int y = 0; y < 3; ++y) {
    for (int x = 256; x < 256 + 70; ++x) EXPECT_EQ(canvas.At(x, y), kNavy) << x << "," << y;
  }
}

TEST_F(DesignedLayout, TheHigherIndexIsInFrontWhereSpritesOverlap) {
  // Sprite 0 overlaps 1, 6, 11, 12 and 13. Wherever one of those lies over sprite 0 and nothing
  // lies over both, the window shows the front sprite's pixel: its navy hides sprite 0's ring.
  int rings_hidden = 0;
  for (int front : {1, 6, 11, 12, 13}) {
    for (int y = 0; y < 768; ++y) {
      for (int x = 0; x < 1024; ++x) {
        if (!Covers(0, x, y) || !Covers(front, x, y)) continue;
        bool covered_by_higher = false;
        for (int i = front + 1; i < 20; ++i) covered_by_higher |= Covers(i, x, y);
        if (covered_by_higher) continue;
        ASSERT_EQ(canvas.At(x, y), ImagePixel(front, x, y)) << front << " at " << x << "," << y;
        if (ImagePixel(0, x, y) == kCyan && ImagePixel(front, x, y) == kNavy) ++rings_hidden;
      }
    }
  }
  EXPECT_GT(rings_hidden, 0);
}

}  // namespace
}  // namespace tavik::ui
