#include "ui/paint/compositor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <span>
#include <vector>

#include "core/saver_error.hpp"
#include "ui/paint/pixel_canvas.hpp"

namespace tavik::ui {
namespace {

constexpr std::uint32_t kGround = 0x000080;

// Two small images whose every pixel differs from every other and from the ground, so that a
// pixel of the wrong sprite, of the wrong part of a sprite, or of stale paint shows.
assets::Image PatternImage(int id, int width, int height) {
  assets::Image image{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      image.pixels.push_back(static_cast<std::uint32_t>((id + 1) << 16 | y << 8 | x));
    }
  }
  return image;
}

const std::array<assets::Image, 2> kImages{PatternImage(0, 10, 10), PatternImage(1, 7, 7)};

// What the window must show, worked out pixel by pixel: the ground, or else the image of the
// highest-indexed sprite over the pixel.
std::vector<std::uint32_t> Expected(const Compositor& c, int sprites) {
  std::vector<std::uint32_t> picture;
  for (int y = 0; y < c.Height(); ++y) {
    for (int x = 0; x < c.Width(); ++x) {
      std::uint32_t colour = kGround;
      for (int i = 0; i < sprites; ++i) {
        const Rect r = c.SpriteRect(i);
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
          const assets::Image& image = kImages[static_cast<std::size_t>(i % 2)];
          colour = image.pixels[static_cast<std::size_t>((y - r.top) * image.width + x - r.left)];
        }
      }
      picture.push_back(colour);
    }
  }
  return picture;
}

long long PresentedArea(const PixelCanvas& canvas) {
  long long area = 0;
  for (const Rect& r : canvas.LastPresented()) area += static_cast<long long>(r.Width()) * r.Height();
  return area;
}

// Passes every call on to a PixelCanvas and checks, at each Present, what lets every canvas
// carry the calls out in any order: no pixel is painted twice, and the pixels painted are
// exactly those presented.
class PaintsEachPixelOnce final : public Canvas {
 public:
  explicit PaintsEachPixelOnce(PixelCanvas& canvas)
      : canvas_(canvas), painted_(static_cast<std::size_t>(canvas.Width() * canvas.Height())) {}

  void Fill(const Rect& area, std::uint32_t rgb) override {
    Count(area);
    canvas_.Fill(area, rgb);
  }
  void Draw(int image_id, int x, int y, const Rect& clip) override {
    const assets::Image& image = kImages[static_cast<std::size_t>(image_id)];
    Count(Intersect(clip, {x, y, x + image.width, y + image.height}));
    canvas_.Draw(image_id, x, y, clip);
  }
  void Present(std::span<const Rect> areas, Calls calls) override {
    std::vector<int> presented(painted_.size());
    for (const Rect& area : areas) {
      ForEachPixel(area, [&](std::size_t p) { ++presented[p]; });
    }
    for (std::size_t p = 0; p < painted_.size(); ++p) {
      if (painted_[p] != presented[p] || presented[p] > 1) {
        ADD_FAILURE() << "pixel " << p % canvas_.Width() << "," << p / canvas_.Width()
                      << " painted " << painted_[p] << " times, presented " << presented[p];
        break;
      }
    }
    std::fill(painted_.begin(), painted_.end(), 0);
    canvas_.Present(areas, calls);
  }

 private:
  template <typename F>
  void ForEachPixel(const Rect& area, F f) {
    const Rect r = Intersect(area, {0, 0, canvas_.Width(), canvas_.Height()});
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) f(static_cast<std::size_t>(y * canvas_.Width() + x));
    }
  }
  void Count(const Rect& area) {
    ForEachPixel(area, [&](std::size_t p) { ++painted_[p]; });
  }

  PixelCanvas& canvas_;
  std::vector<int> painted_;
};

// Sprites created from the last index down to 0, each behind the others, as the window does.
Compositor MakeCompositor(int width, int height, int sprites, float spacing_twips) {
  Compositor c(width, height, kGround);
  for (int i = sprites - 1; i >= 0; --i) {
    const assets::Image& image = kImages[static_cast<std::size_t>(i % 2)];
    c.CreateSprite(i, i % 2, image.width, image.height, spacing_twips * static_cast<float>(i),
                   spacing_twips * static_cast<float>(i) / 2.0f);
  }
  return c;
}

// One round of sprites' wandering, at random, among the eight of a 64 x 48 window: in clusters
// and apart, also partly and wholly outside the window, jumps, some standing still and some
// moved twice; parts of the window, some reaching past its edges, are exposed between the moves.
void Wander(Compositor& c, std::mt19937& random) {
  std::uniform_int_distribution<int> which(0, 7), step(-6, 6), jump(-30, 90), kind(0, 9);
  for (int moves = which(random); moves >= 0; --moves) {
    const int i = which(random);
    const Rect r = c.SpriteRect(i);
    const bool far = kind(random) == 0;
    c.SetTop(i, static_cast<float>((far ? jump(random) : r.top + step(random)) * 15));
    c.SetLeft(i, static_cast<float>((far ? jump(random) : r.left + step(random)) * 15));
    if (kind(random) == 0) {
      const int x = jump(random);
      const int y = jump(random);
      c.Invalidate({x, y, x + which(random) * 5, y + which(random) * 5});
    }
  }
}

TEST(TwipsToPixels, RoundsToTheNearestPixelWithTiesToEven) {
  struct Case {
    float twips;
    int pixels;
  };
  const Case cases[] = {
      {0.0f, 0},      {7.4f, 0},       {7.5f, 0},       {7.6f, 1},     {22.5f, 2},
      {37.5f, 2},     {52.5f, 4},      {-7.5f, 0},      {-22.5f, -2},  {-37.5f, -2},
      {-120.0f, -8},  {1320.0f, 88},   {89.168f, 6},    {-153.12f, -10}, {15359.0f, 1024},
      {-0.0f, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(TwipsToPixels(c.twips), c.pixels) << c.twips;
}

TEST(TwipsToPixels, FarPositionsStayFarWithoutOverflow) {
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_GT(TwipsToPixels(3.0e38f), 1 << 27);
  EXPECT_LT(TwipsToPixels(-3.0e38f), -(1 << 27));
  EXPECT_GT(TwipsToPixels(inf), 1 << 27);
  EXPECT_LT(TwipsToPixels(-inf), -(1 << 27));
  EXPECT_THROW(TwipsToPixels(std::numeric_limits<float>::quiet_NaN()), SaverError);
}

TEST(Compositor, HigherIndexIsInFrontAndEdgesClip) {
  // Sprite 1 overlaps sprite 0 and sprite 2 hangs over the top-left corner.
  Compositor c(40, 30, kGround);
  c.CreateSprite(2, 0, 10, 10, -45.0f, -60.0f);
  c.CreateSprite(1, 1, 7, 7, 150.0f, 90.0f);
  c.CreateSprite(0, 0, 10, 10, 75.0f, 45.0f);
  PixelCanvas canvas(40, 30, kImages);
  c.InvalidateAll();
  c.Paint(canvas);
  EXPECT_EQ(canvas.At(8, 4), kImages[0].pixels[1 * 10 + 3]);    // sprite 0 alone
  EXPECT_EQ(canvas.At(10, 6), kImages[1].pixels[0]);            // sprite 1 over sprite 0
  EXPECT_EQ(canvas.At(0, 0), kImages[0].pixels[4 * 10 + 3]);    // sprite 2 cut by 3 and 4 px
  EXPECT_EQ(canvas.At(39, 29), kGround);
  EXPECT_EQ(std::vector<std::uint32_t>(canvas.Window().begin(), canvas.Window().end()),
            Expected(c, 3));
}

TEST(Compositor, EveryPaintLeavesTheWindowAsAFullRepaintWould) {
  // Each paint must paint every pixel it presents exactly once.
  Compositor c = MakeCompositor(64, 48, 8, 90.0f);
  PixelCanvas canvas(64, 48, kImages);
  PaintsEachPixelOnce checked(canvas);
  c.InvalidateAll();
  c.Paint(checked);
  std::mt19937 random(7);
  for (int round = 0; round < 1000; ++round) {
    Wander(c, random);
    c.Paint(checked);
    ASSERT_EQ(std::vector<std::uint32_t>(canvas.Window().begin(), canvas.Window().end()),
              Expected(c, 8))
        << "round " << round;
  }
}

TEST(Compositor, PaintsOnlyWhatMovedAndPresentsOnce) {
  Compositor c = MakeCompositor(200, 100, 2, 600.0f);  // sprite 1 at (40, 20)
  PixelCanvas canvas(200, 100, kImages);
  c.InvalidateAll();
  c.Paint(canvas);
  EXPECT_EQ(canvas.PresentCalls(), 1);
  EXPECT_EQ(PresentedArea(canvas), 200 * 100);

  c.Paint(canvas);  // nothing changed
  c.SetTop(1, 300.0f);  // to where it already is
  c.Paint(canvas);
  EXPECT_EQ(canvas.PresentCalls(), 1);

  // Top, then left: one move of (3, 4) pixels, repainted as the bound of old and new.
  c.SetTop(1, 360.0f);
  c.SetLeft(1, 645.0f);
  c.Paint(canvas);
  EXPECT_EQ(canvas.PresentCalls(), 2);
  EXPECT_EQ(PresentedArea(canvas), (7 + 3) * (7 + 4));

  // A jump across the window repaints the two places, not the strip between them.
  c.SetLeft(1, 2700.0f);
  c.Paint(canvas);
  EXPECT_EQ(PresentedArea(canvas), 2 * 7 * 7);
}

TEST(Compositor, ASpriteWhollyOutsideCostsNothingAndCanComeBack) {
  Compositor c = MakeCompositor(50, 50, 1, 0.0f);
  PixelCanvas canvas(50, 50, kImages);
  c.InvalidateAll();
  c.Paint(canvas);
  c.SetTop(0, -1500.0f);
  c.Paint(canvas);
  EXPECT_EQ(PresentedArea(canvas), 10 * 10);  // only the place it left
  const int presents = canvas.PresentCalls();
  for (float top : {-3000.0f, -1600.0f, 90000.0f}) {
    c.SetTop(0, top);
    c.Paint(canvas);
  }
  EXPECT_EQ(canvas.PresentCalls(), presents);
  c.SetTop(0, 150.0f);
  c.Paint(canvas);
  EXPECT_EQ(canvas.At(0, 10), kImages[0].pixels[0]);
}

TEST(Compositor, TheWorkOfAMoveDoesNotGrowWithTheWindow) {
  long long areas[2] = {};
  const int sizes[2][2] = {{1024, 768}, {3840, 2160}};
  for (int s = 0; s < 2; ++s) {
    Compositor c = MakeCompositor(sizes[s][0], sizes[s][1], 6, 1500.0f);
    PixelCanvas canvas(sizes[s][0], sizes[s][1], kImages);
    c.Paint(canvas);
    for (int i = 0; i < 6; ++i) c.SetLeft(i, 1500.0f * static_cast<float>(i) + 45.0f);
    c.Paint(canvas);
    areas[s] = PresentedArea(canvas);
  }
  EXPECT_EQ(areas[0], areas[1]);
}

TEST(Compositor, PiecesOfASpriteThatMeetAlongASideAreDrawnAsOne) {
  // Two exposed areas in an L, which stay apart, each holding half of sprite 0. Sprite 1 stands
  // in the middle of the lower half, which cuts that half into a band above sprite 1, pieces
  // left and right of it and a band below: only the band above meets the upper half along a
  // whole side.
  Compositor c(40, 30, kGround);
  c.CreateSprite(1, 1, 4, 2, 45.0f, 180.0f);   // at (3, 12)
  c.CreateSprite(0, 0, 10, 10, 0.0f, 75.0f);  // at (0, 5)
  PixelCanvas pixels(40, 30, kImages);
  c.InvalidateAll();
  c.Paint(pixels);
  struct CountsDraws final : Canvas {
    explicit CountsDraws(PixelCanvas& target) : canvas(target) {}
    void Fill(const Rect& area, std::uint32_t rgb) override { canvas.Fill(area, rgb); }
    void Draw(int image_id, int x, int y, const Rect& clip) override {
      draws.push_back(clip);
      canvas.Draw(image_id, x, y, clip);
    }
    void Present(std::span<const Rect> areas, Calls calls) override {
      canvas.Present(areas, calls);
    }
    PixelCanvas& canvas;
    std::vector<Rect> draws;
  } counted(pixels);
  c.Invalidate({0, 0, 40, 10});
  c.Invalidate({0, 10, 10, 30});
  c.Paint(counted);
  // Sprite 0 in four pieces, the first the upper half and the band above sprite 1; sprite 1.
  EXPECT_EQ(counted.draws.size(), 5u);
  EXPECT_NE(std::find(counted.draws.begin(), counted.draws.end(), Rect{0, 5, 10, 12}),
            counted.draws.end());
  EXPECT_EQ(std::vector<std::uint32_t>(pixels.Window().begin(), pixels.Window().end()),
            Expected(c, 2));

  // With nothing in front, the two halves are one piece, the whole sprite.
  c.SetLeft(1, 450.0f);
  c.Paint(pixels);
  counted.draws.clear();
  c.Invalidate({0, 0, 40, 10});
  c.Invalidate({0, 10, 10, 30});
  c.Paint(counted);
  EXPECT_NE(std::find(counted.draws.begin(), counted.draws.end(), Rect{0, 5, 10, 15}),
            counted.draws.end());
  EXPECT_EQ(std::vector<std::uint32_t>(pixels.Window().begin(), pixels.Window().end()),
            Expected(c, 2));
}

TEST(Compositor, AnExposedAreaIsRepaintedClippedToTheWindow) {
  Compositor c = MakeCompositor(30, 20, 1, 0.0f);
  PixelCanvas canvas(30, 20, kImages);
  c.Invalidate({25, 15, 40, 40});
  c.Paint(canvas);
  // The sprite was never painted: its own area comes with the exposed one.
  EXPECT_EQ(canvas.LastPresented(), (std::vector<Rect>{{25, 15, 30, 20}, {0, 0, 10, 10}}));
  EXPECT_EQ(canvas.At(29, 19), kGround);
  EXPECT_EQ(canvas.At(0, 0), kImages[0].pixels[0]);
}

// A canvas that places the sprites, standing for a display server that composes them: each
// Place is composed here, the ground and then every sprite's shown part from its image, back to
// front. Any paint call is a fault.
class ComposesPlaces final : public Canvas {
 public:
  ComposesPlaces(int width, int height) : width_(width), picture_(width * height, kGround) {}

  void Fill(const Rect&, std::uint32_t) override { ADD_FAILURE() << "a fill"; }
  void Draw(int, int, int, const Rect&) override { ADD_FAILURE() << "a draw"; }
  void Present(std::span<const Rect>, Calls) override { ADD_FAILURE() << "a present"; }
  bool PlacesSprites() const override { return true; }
  void Place(std::span<const SpritePlace> back_to_front) override {
    ++places;
    last.assign(back_to_front.begin(), back_to_front.end());
    std::fill(picture_.begin(), picture_.end(), kGround);
    for (const SpritePlace& place : back_to_front) {
      const assets::Image& image = kImages[static_cast<std::size_t>(place.image_id)];
      EXPECT_EQ(place.shown, Intersect(place.bounds, {0, 0, width_, Height()}));
      for (int y = place.shown.top; y < place.shown.bottom; ++y) {
        for (int x = place.shown.left; x < place.shown.right; ++x) {
          picture_[static_cast<std::size_t>(y * width_ + x)] = image.pixels[static_cast<std::size_t>(
              (y - place.bounds.top) * image.width + x - place.bounds.left)];
        }
      }
    }
  }
  int Height() const { return static_cast<int>(picture_.size()) / width_; }
  const std::vector<std::uint32_t>& Picture() const { return picture_; }

  int places = 0;
  std::vector<SpritePlace> last;

 private:
  int width_;
  std::vector<std::uint32_t> picture_;
};

TEST(Compositor, ACanvasThatPlacesSpritesIsToldWhereEachStandsBackToFront) {
  Compositor c = MakeCompositor(40, 30, 3, 150.0f);  // at (0, 0), (10, 5), (20, 10)
  ComposesPlaces canvas(40, 30);
  c.Paint(canvas);
  ASSERT_EQ(canvas.places, 1) << "sprites never placed are placed";
  // Sprite 0 was created last, so it stands at the back.
  EXPECT_EQ(canvas.last, (std::vector<SpritePlace>{{0, {0, 0, 10, 10}, {0, 0, 10, 10}},
                                                    {1, {10, 5, 17, 12}, {10, 5, 17, 12}},
                                                    {0, {20, 10, 30, 20}, {20, 10, 30, 20}}}));
  EXPECT_EQ(canvas.Picture(), Expected(c, 3));

  c.Paint(canvas);  // nothing changed
  c.SetTop(1, 90.0f);  // moved, and back again
  c.SetTop(1, 75.0f);
  c.Paint(canvas);
  EXPECT_EQ(canvas.places, 1);

  // Cut by the edge, then wholly outside, then moving on out there: still a place each time,
  // since the part shown and the part of the image it shows both follow the bounds.
  c.SetLeft(2, 525.0f);  // 35: five pixels of it inside
  c.Paint(canvas);
  EXPECT_EQ(canvas.last[2], (SpritePlace{0, {35, 10, 45, 20}, {35, 10, 40, 20}}));
  c.SetLeft(2, 900.0f);
  c.Paint(canvas);
  EXPECT_EQ(canvas.last[2].shown, Rect{});
  EXPECT_EQ(canvas.places, 3);

  c.Invalidate({0, 0, 5, 5});  // an expose shows every place again
  c.Paint(canvas);
  EXPECT_EQ(canvas.places, 4);
}

TEST(Compositor, EveryPlacingShowsWhatAFullRepaintWould) {
  Compositor c = MakeCompositor(64, 48, 8, 90.0f);
  ComposesPlaces canvas(64, 48);
  c.InvalidateAll();
  c.Paint(canvas);
  std::mt19937 random(11);
  for (int round = 0; round < 300; ++round) {
    Wander(c, random);
    c.Paint(canvas);
    ASSERT_EQ(canvas.Picture(), Expected(c, 8)) << "round " << round;
  }
}

TEST(Compositor, AnUnknownIndexIsAnError) {
  Compositor c = MakeCompositor(30, 20, 2, 0.0f);
  for (int index : {-1, 2, 20, 1 << 20}) {
    EXPECT_THROW(c.SetTop(index, 0.0f), SaverError) << index;
    EXPECT_THROW(c.SetLeft(index, 0.0f), SaverError) << index;
  }
  EXPECT_THROW(c.SetTop(0, std::numeric_limits<float>::quiet_NaN()), SaverError);
}

}  // namespace
}  // namespace tavik::ui
