// The two embedded bubble bitmaps: their file form, colour table and drawing, checked on the
// bytes that are built into the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "assets/bitmap_reader.hpp"
#include "assets/embedded.hpp"

namespace tavik::assets {
namespace {

constexpr std::uint32_t kNavy = 0x000080;
constexpr std::uint32_t kCyan = 0x00FFFF;
constexpr std::uint32_t kWhite = 0xFFFFFF;

std::uint32_t Field32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint32_t Field16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8;
}

struct Bubble {
  const char* name;
  std::span<const std::uint8_t> bytes;
  int size;
  std::uint32_t file_size;
  std::uint32_t image_size;
};

std::vector<Bubble> Bubbles() {
  return {{"large", Bubble100Bitmap(), 100, 11078, 10000}, {"small", Bubble70Bitmap(), 70, 6118, 5040}};
}

TEST(BubbleBitmaps, HaveTheEightBitFileForm) {
  for (const Bubble& bubble : Bubbles()) {
    SCOPED_TRACE(bubble.name);
    const auto b = bubble.bytes;
    ASSERT_EQ(b.size(), bubble.file_size);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(Field32(b, 2), bubble.file_size);
    EXPECT_EQ(Field32(b, 6), 0u);  // reserved
    EXPECT_EQ(Field32(b, 10), 1078u);
    EXPECT_EQ(Field32(b, 14), 40u);
    EXPECT_EQ(Field32(b, 18), static_cast<std::uint32_t>(bubble.size));
    EXPECT_EQ(Field32(b, 22), static_cast<std::uint32_t>(bubble.size));  // positive: bottom-up
    EXPECT_EQ(Field16(b, 26), 1u);
    EXPECT_EQ(Field16(b, 28), 8u);
    EXPECT_EQ(Field32(b, 30), 0u);  // BI_RGB
    EXPECT_EQ(Field32(b, 34), bubble.image_size);
    EXPECT_EQ(Field32(b, 38), 3780u);
    EXPECT_EQ(Field32(b, 42), 3780u);
    EXPECT_EQ(Field32(b, 46), 0u);
    EXPECT_EQ(Field32(b, 50), 0u);
    // Padding after each row is zero.
    const auto size = static_cast<std::size_t>(bubble.size);
    const std::size_t stride = (size + 3) / 4 * 4;
    for (std::size_t row = 0; row < size; ++row) {
      for (std::size_t pad = size; pad < stride; ++pad) EXPECT_EQ(b[1078 + row * stride + pad], 0) << row;
    }
  }
}

std::uint32_t PaletteEntry(std::span<const std::uint8_t> b, int i) {
  const std::size_t at = 54 + static_cast<std::size_t>(i) * 4;
  return static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 1]) << 8 | b[at];
}

// The twenty static colours stand where the system palette keeps them; the entries between are
// a colour cube, eight reds by eight greens by four blues, each colour once.
TEST(BubbleBitmaps, CarryTheStaticColoursAndAColourCube) {
  const std::map<int, std::uint32_t> static_colours = {
      {0, 0x000000},   {1, 0x800000},   {2, 0x008000},   {3, 0x808000},   {4, 0x000080},
      {5, 0x800080},   {6, 0x008080},   {7, 0xC0C0C0},   {8, 0xC0DCC0},   {9, 0xA6CAF0},
      {246, 0xFFFBF0}, {247, 0xA0A0A4}, {248, 0x808080}, {249, 0xFF0000}, {250, 0x00FF00},
      {251, 0xFFFF00}, {252, 0x0000FF}, {253, 0xFF00FF}, {254, 0x00FFFF}, {255, 0xFFFFFF}};
  for (const Bubble& bubble : Bubbles()) {
    SCOPED_TRACE(bubble.name);
    std::set<std::uint32_t> cube;
    for (int i = 0; i < 256; ++i) {
      EXPECT_EQ(bubble.bytes[54 + static_cast<std::size_t>(i) * 4 + 3], 0) << "entry " << i;
      const std::uint32_t rgb = PaletteEntry(bubble.bytes, i);
      if (auto it = static_colours.find(i); it != static_colours.end()) {
        EXPECT_EQ(rgb, it->second) << "entry " << i;
        continue;
      }
      const std::uint32_t red = rgb >> 16, green = (rgb >> 8) & 0xFF, blue = rgb & 0xFF;
      EXPECT_TRUE(red % 32 == 0 && green % 32 == 0 && blue % 64 == 0) << "entry " << i << " is off the cube";
      EXPECT_TRUE(cube.insert(rgb).second) << "entry " << i << " repeats an earlier cube colour";
    }
  }
}

TEST(BubbleBitmaps, UseOnlyNavyFourCyanAndWhite) {
  struct Count {
    const char* name;
    std::span<const std::uint8_t> bytes;
    int size;
    int navy, cyan, white;
  };
  const Count counts[] = {{"large", Bubble100Bitmap(), 100, 9768, 192, 40},
                          {"small", Bubble70Bitmap(), 70, 4743, 137, 20}};
  for (const Count& c : counts) {
    SCOPED_TRACE(c.name);
    std::map<int, int> by_index;
    const auto size = static_cast<std::size_t>(c.size);
    const std::size_t stride = (size + 3) / 4 * 4;
    for (std::size_t row = 0; row < size; ++row) {
      for (std::size_t col = 0; col < size; ++col) ++by_index[c.bytes[1078 + row * stride + col]];
    }
    // Entry 4 for the ground, not the cube's entry 128 with the same navy.
    const std::map<int, int> expected = {{4, c.navy}, {254, c.cyan}, {255, c.white}};
    EXPECT_EQ(by_index, expected);
    EXPECT_EQ(PaletteEntry(c.bytes, 4), kNavy);
    EXPECT_EQ(PaletteEntry(c.bytes, 254), kCyan);
    EXPECT_EQ(PaletteEntry(c.bytes, 255), kWhite);
  }
}

// ---- The drawings, decoded ----

struct Pixel {
  int col;
  int row;
  auto operator<=>(const Pixel&) const = default;
};

struct Drawing {
  Image image;
  std::set<Pixel> Of(std::uint32_t colour) const {
    std::set<Pixel> out;
    for (int row = 0; row < image.height; ++row) {
      for (int col = 0; col < image.width; ++col) {
        if (image.pixels[static_cast<std::size_t>(row * image.width + col)] == colour) out.insert({col, row});
      }
    }
    return out;
  }
};

int Touching(const std::set<Pixel>& pixels, Pixel p) {
  int n = 0;
  for (int dr = -1; dr <= 1; ++dr) {
    for (int dc = -1; dc <= 1; ++dc) {
      if ((dr != 0 || dc != 0) && pixels.count({p.col + dc, p.row + dr})) ++n;
    }
  }
  return n;
}

// Pieces of the set, neighbours touching diagonally included; sizes, largest first.
std::vector<int> PieceSizes(const std::set<Pixel>& pixels) {
  std::set<Pixel> left = pixels;
  std::vector<int> sizes;
  while (!left.empty()) {
    std::vector<Pixel> todo = {*left.begin()};
    left.erase(left.begin());
    int size = 0;
    while (!todo.empty()) {
      const Pixel p = todo.back();
      todo.pop_back();
      ++size;
      for (int dr = -1; dr <= 1; ++dr) {
        for (int dc = -1; dc <= 1; ++dc) {
          if (auto it = left.find({p.col + dc, p.row + dr}); it != left.end()) {
            todo.push_back(*it);
            left.erase(it);
          }
        }
      }
    }
    sizes.push_back(size);
  }
  std::sort(sizes.rbegin(), sizes.rend());
  return sizes;
}

// The ground outside the ring: what spreads from the picture's edge, only sideways and up and
// down (so that it cannot slip between two diagonal ring pixels), without crossing the ring.
// The ring is closed when this never reaches the centre.
std::set<Pixel> Outside(const std::set<Pixel>& ring, int size) {
  std::set<Pixel> seen;
  std::vector<Pixel> todo;
  for (int i = 0; i < size; ++i) todo.insert(todo.end(), {{i, 0}, {i, size - 1}, {0, i}, {size - 1, i}});
  while (!todo.empty()) {
    const Pixel p = todo.back();
    todo.pop_back();
    if (p.col < 0 || p.row < 0 || p.col >= size || p.row >= size || ring.count(p) || !seen.insert(p).second) continue;
    todo.insert(todo.end(), {{p.col + 1, p.row}, {p.col - 1, p.row}, {p.col, p.row + 1}, {p.col, p.row - 1}});
  }
  return seen;
}

double Distance(Pixel p, Pixel centre) { return std::hypot(p.col - centre.col, p.row - centre.row); }

// Clockwise from rightwards, as rows grow downwards.
double Direction(Pixel p, Pixel centre) {
  return std::atan2(p.row - centre.row, p.col - centre.col) * 180.0 / std::acos(-1.0);
}

std::pair<double, double> DistanceRange(const std::set<Pixel>& pixels, Pixel centre) {
  double lo = 1e9, hi = 0;
  for (Pixel p : pixels) {
    lo = std::min(lo, Distance(p, centre));
    hi = std::max(hi, Distance(p, centre));
  }
  return {lo, hi};
}

double Round1(double v) { return std::round(v * 10) / 10; }

double NearestGap(const std::set<Pixel>& a, const std::set<Pixel>& b) {
  double gap = 1e9;
  for (Pixel p : a) {
    for (Pixel q : b) gap = std::min(gap, Distance(p, q));
  }
  return gap;
}

struct Span {
  int first;
  int last;
  friend bool operator==(const Span&, const Span&) = default;
};

// The one run of ring pixels in a row or column, or {-1, -1} if it is not a single run.
Span RowRun(const std::set<Pixel>& pixels, int row) {
  std::vector<int> cols;
  for (Pixel p : pixels) {
    if (p.row == row) cols.push_back(p.col);
  }
  if (cols.empty() || cols.back() - cols.front() + 1 != static_cast<int>(cols.size())) return {-1, -1};
  return {cols.front(), cols.back()};
}
Span ColumnRun(const std::set<Pixel>& pixels, int col) {
  std::set<Pixel> turned;
  for (Pixel p : pixels) turned.insert({p.row, p.col});
  return RowRun(turned, col);
}

struct Box {
  int left, right, top, bottom;
  friend bool operator==(const Box&, const Box&) = default;
};
Box Bounds(const std::set<Pixel>& pixels) {
  Box box{1000, -1, 1000, -1};
  for (Pixel p : pixels) box = {std::min(box.left, p.col), std::max(box.right, p.col), std::min(box.top, p.row),
                                std::max(box.bottom, p.row)};
  return box;
}

const Pixel kLargeCentre{49, 50};
const Pixel kSmallCentre{34, 35};

Drawing Large() { return {ReadBitmap(Bubble100Bitmap())}; }
Drawing Small() { return {ReadBitmap(Bubble70Bitmap())}; }

// A closed line one pixel wide: each pixel touches two others, or three where the line turns a
// corner (never a 2 x 2 block), all in one piece, with the centre inside; and at the bubble's
// radius, within a pixel.
TEST(BubbleRings, AreClosedLinesOnePixelWideAroundTheCentre) {
  const struct {
    const char* name;
    Drawing drawing;
    Pixel centre;
    int pixels, corners;
    double nearest, farthest;
  } cases[] = {
      {"large", Large(), kLargeCentre, 192, 0, 33.4, 34.4},
      {"small", Small(), kSmallCentre, 137, 6, 23.2, 24.4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::set<Pixel> ring = c.drawing.Of(kCyan);
    int corners = 0;
    for (Pixel p : ring) {
      const int touching = Touching(ring, p);
      EXPECT_TRUE(touching == 2 || touching == 3) << p.col << "," << p.row;
      if (touching == 3) ++corners;
      const bool block = ring.count({p.col + 1, p.row}) && ring.count({p.col, p.row + 1}) &&
                         ring.count({p.col + 1, p.row + 1});
      EXPECT_FALSE(block) << "2 x 2 block at " << p.col << "," << p.row;
    }
    EXPECT_EQ(corners, c.corners);
    EXPECT_EQ(PieceSizes(ring), std::vector<int>{c.pixels});
    EXPECT_FALSE(Outside(ring, c.drawing.image.width).count(c.centre));
    const auto [nearest, farthest] = DistanceRange(ring, c.centre);
    EXPECT_DOUBLE_EQ(Round1(nearest), c.nearest);
    EXPECT_DOUBLE_EQ(Round1(farthest), c.farthest);
  }
}

TEST(LargeBubble, RingIsSymmetricAboutTheFallingDiagonal) {
  const std::set<Pixel> ring = Large().Of(kCyan);
  for (Pixel p : ring) {
    const Pixel mirrored{kLargeCentre.col + (p.row - kLargeCentre.row), kLargeCentre.row + (p.col - kLargeCentre.col)};
    EXPECT_TRUE(ring.count(mirrored)) << p.col << "," << p.row;
  }
}

struct RingCase {
  const char* name;
  Drawing drawing;
  int top_row, bottom_row, left_col, right_col;
  Span top, bottom, left, right;  // the straight runs along those rows and columns
  Box margins;                    // navy columns or rows outside the ring on each side
};

TEST(BubbleRings, StraightRunsAndMargins) {
  const RingCase cases[] = {
      {"large", Large(), 16, 84, 15, 83, {44, 54}, {45, 53}, {45, 55}, {46, 54}, {15, 16, 16, 15}},
      {"small", Small(), 11, 59, 10, 58, {31, 37}, {31, 37}, {31, 38}, {32, 37}, {10, 11, 11, 10}},
  };
  for (const RingCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::set<Pixel> ring = c.drawing.Of(kCyan);
    EXPECT_EQ(RowRun(ring, c.top_row), c.top);
    EXPECT_EQ(RowRun(ring, c.bottom_row), c.bottom);
    EXPECT_EQ(ColumnRun(ring, c.left_col), c.left);
    EXPECT_EQ(ColumnRun(ring, c.right_col), c.right);
    const Box box = Bounds(ring);
    const int last = c.drawing.image.width - 1;
    EXPECT_EQ((Box{box.left, last - box.right, box.top, last - box.bottom}), c.margins);
    EXPECT_EQ(box, (Box{c.left_col, c.right_col, c.top_row, c.bottom_row}));
  }
}

struct HighlightCase {
  const char* name;
  Drawing drawing;
  Pixel centre;
  std::vector<int> pieces;  // stroke, then dot
  double stroke_near, stroke_far, stroke_from, stroke_to;
  double dot_near, dot_far, dot_from, dot_to;
  double ring_gap;
};

// The highlight is a curved stroke and a dot after it, white, inside the ring and clear of it,
// below and to the right of the centre (rows run downwards).
TEST(BubbleHighlights, StrokeAndDotSitInsideTheLowerRightOfTheRing) {
  const HighlightCase cases[] = {
      {"large", Large(), kLargeCentre, {32, 8}, 24.7, 27.7, 35, 61, 25.3, 27.9, 67, 73, 5.0},
      {"small", Small(), kSmallCentre, {17, 3}, 17.2, 19.2, 33, 61, 18.0, 19.3, 67, 71, 4.0},
  };
  for (const HighlightCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::set<Pixel> highlight = c.drawing.Of(kWhite);
    const std::set<Pixel> ring = c.drawing.Of(kCyan);
    EXPECT_EQ(PieceSizes(highlight), c.pieces);
    const std::set<Pixel> outside = Outside(ring, c.drawing.image.width);
    for (Pixel p : highlight) {
      EXPECT_FALSE(outside.count(p)) << "outside the ring: " << p.col << "," << p.row;
      EXPECT_TRUE(p.col > c.centre.col && p.row > c.centre.row) << "not lower right: " << p.col << "," << p.row;
    }

    // The stroke is the part nearer the horizontal; the dot lies beyond 64 degrees.
    std::set<Pixel> stroke, dot;
    for (Pixel p : highlight) (Direction(p, c.centre) < 64 ? stroke : dot).insert(p);
    ASSERT_EQ(static_cast<int>(stroke.size()), c.pieces[0]);
    for (const auto& [part, near, far, from, to] :
         {std::tuple{&stroke, c.stroke_near, c.stroke_far, c.stroke_from, c.stroke_to},
          std::tuple{&dot, c.dot_near, c.dot_far, c.dot_from, c.dot_to}}) {
      const auto [lo, hi] = DistanceRange(*part, c.centre);
      EXPECT_DOUBLE_EQ(Round1(lo), near);
      EXPECT_DOUBLE_EQ(Round1(hi), far);
      double first = 360, last = -360;
      for (Pixel p : *part) {
        first = std::min(first, Direction(p, c.centre));
        last = std::max(last, Direction(p, c.centre));
      }
      // The directions lie within whole-degree bounds, and neither bound is loose by a degree.
      EXPECT_GE(first, from);
      EXPECT_LT(first, from + 1);
      EXPECT_LE(last, to);
      EXPECT_GT(last, to - 1);
    }
    EXPECT_GE(NearestGap(highlight, ring), c.ring_gap);
  }
}

}  // namespace
}  // namespace tavik::assets
