// Rectangle subtraction, which the compositor plans every frame with and the Wayland canvas
// catches its buffers up with: what is left of a rectangle after a cut is exactly the pixels of
// the rectangle outside the cut, in pieces that never overlap. And the walk of painted parts
// within the areas a Present shows, which the canvases hand on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/paint/geometry.hpp"

namespace tavik::ui {
namespace {

// "" when `pieces` are exactly the pixels of `from` outside every one of `cuts`, each once.
std::string Checked(const std::vector<Rect>& from, const std::vector<Rect>& cuts,
                    const std::vector<Rect>& pieces) {
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].Empty()) return "an empty piece";
    for (std::size_t j = i + 1; j < pieces.size(); ++j) {
      if (Overlap(pieces[i], pieces[j])) return "two pieces overlap";
    }
  }
  // Every pixel of the area around all of them, asked one by one.
  Rect all{};
  for (const Rect& r : from) all = Bound(all, r);
  for (int y = all.top; y < all.bottom; ++y) {
    for (int x = all.left; x < all.right; ++x) {
      const Rect pixel{x, y, x + 1, y + 1};
      bool kept = false;
      for (const Rect& r : from) kept = kept || Contains(r, pixel);
      for (const Rect& cut : cuts) kept = kept && !Contains(cut, pixel);
      bool in_piece = false;
      for (const Rect& piece : pieces) in_piece = in_piece || Contains(piece, pixel);
      if (kept != in_piece) {
        return (kept ? "lost " : "kept ") + std::to_string(x) + "," + std::to_string(y);
      }
    }
  }
  return "";
}

TEST(Subtract, LeavesExactlyWhatTheCutsDoNotCoverInDisjointPieces) {
  struct Case {
    const char* what;
    std::vector<Rect> from;  // disjoint
    std::vector<Rect> cuts;
    std::size_t most_pieces;
  };
  const Case cases[] = {
      {"a cut beside the rectangle", {{0, 0, 10, 10}}, {{10, 0, 20, 10}}, 1},
      {"a cut inside: a frame of four", {{0, 0, 10, 10}}, {{3, 4, 6, 8}}, 4},
      {"a cut over all of it", {{2, 2, 8, 8}}, {{0, 0, 10, 10}}, 0},
      {"a cut over one corner", {{0, 0, 10, 10}}, {{-5, -5, 4, 3}}, 2},
      {"a cut across the middle", {{0, 0, 10, 10}}, {{-1, 4, 11, 6}}, 2},
      {"an empty cut", {{0, 0, 10, 10}}, {{5, 5, 5, 9}}, 1},
      {"an empty cut at the rectangle's corner", {{-4, -4, 4, 4}}, {{0, 0, 0, 0}}, 1},
      {"one cut over two rectangles", {{0, 0, 10, 10}, {10, 0, 20, 10}}, {{5, 2, 15, 8}}, 6},
      {"cuts that overlap each other", {{0, 0, 12, 12}}, {{2, 2, 8, 8}, {5, 5, 10, 10}}, 8},
      {"cuts that leave nothing", {{0, 0, 10, 10}}, {{0, 0, 10, 5}, {0, 5, 10, 10}}, 0},
  };
  for (const Case& test : cases) {
    std::vector<Rect> rects = test.from;
    std::vector<Rect> spare;
    Subtract(rects, test.cuts, spare);
    EXPECT_EQ(Checked(test.from, test.cuts, rects), "") << test.what;
    EXPECT_LE(rects.size(), test.most_pieces) << test.what;
  }
}

TEST(Overlap, IsSharingAPixelEvenForEmptyRectangles) {
  struct Case {
    Rect a, b;
    bool overlap;
  };
  const Case cases[] = {
      {{0, 0, 10, 10}, {9, 9, 20, 20}, true},
      {{0, 0, 10, 10}, {10, 0, 20, 10}, false},  // edges touch, no pixel shared
      {{0, 0, 10, 10}, {0, 10, 10, 20}, false},
      {{0, 0, 10, 10}, {2, 2, 3, 3}, true},
      {{-5, -5, 5, 5}, {0, 0, 0, 0}, false},  // an empty rectangle inside another
      {{-5, -5, 5, 5}, {1, 1, 1, 4}, false},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(Overlap(test.a, test.b), test.overlap);
    EXPECT_EQ(Overlap(test.b, test.a), test.overlap);
    EXPECT_EQ(Overlap(test.a, test.b), !Intersect(test.a, test.b).Empty());
  }
}

TEST(SideBySide, IsMeetingAlongTheWholeOfASide) {
  struct Case {
    Rect a, b;
    bool side_by_side;
  };
  const Case cases[] = {
      {{0, 0, 10, 10}, {0, 10, 10, 25}, true},   // one above the other
      {{0, 0, 10, 10}, {10, 0, 14, 10}, true},   // one beside the other
      {{0, 0, 10, 10}, {0, 11, 10, 20}, false},  // a row of pixels between them
      {{0, 0, 10, 10}, {1, 10, 10, 20}, false},  // meeting along part of a side only
      {{0, 0, 10, 10}, {10, 0, 20, 11}, false},
      {{0, 0, 10, 10}, {0, 9, 10, 20}, false},   // overlapping by a row
      {{0, 0, 10, 10}, {10, 10, 20, 20}, false},  // corner to corner
  };
  for (const Case& test : cases) {
    EXPECT_EQ(SideBySide(test.a, test.b), test.side_by_side);
    EXPECT_EQ(SideBySide(test.b, test.a), test.side_by_side);
  }
}

// What a canvas hands on of its painted parts at a Present: each pixel of a part that lies in
// the areas, and nothing else; a part within one area whole and once, wherever the search for
// its area starts.
TEST(PresentedAreas, HandsOnEachPartWithinTheAreas) {
  struct Case {
    const char* what;
    std::vector<Rect> areas;
    std::vector<Rect> parts;  // in their order
    std::vector<Rect> sent;
  };
  const Case cases[] = {
      {"a part within an area, whole", {{0, 0, 10, 10}}, {{2, 2, 5, 5}}, {{2, 2, 5, 5}}},
      {"a part within two overlapping areas, once",
       {{0, 0, 10, 10}, {5, 0, 15, 10}},
       {{12, 0, 14, 2}, {6, 0, 9, 2}},
       {{12, 0, 14, 2}, {6, 0, 9, 2}}},
      {"a part within an area before the last one found, reaching into that one",
       {{0, 0, 10, 10}, {5, 0, 15, 10}},
       {{12, 0, 14, 2}, {3, 0, 7, 2}},
       {{12, 0, 14, 2}, {3, 0, 7, 2}}},
      {"parts in areas in another order than the areas'",
       {{0, 0, 10, 10}, {20, 0, 30, 10}, {40, 0, 50, 10}},
       {{40, 0, 42, 2}, {0, 0, 2, 2}, {20, 0, 22, 2}},
       {{40, 0, 42, 2}, {0, 0, 2, 2}, {20, 0, 22, 2}}},
      {"a part across two areas, as its piece in each",
       {{0, 0, 10, 10}, {10, 0, 20, 10}},
       {{8, 2, 12, 4}},
       {{8, 2, 10, 4}, {10, 2, 12, 4}}},
      {"a part reaching beyond the areas, only what lies in them",
       {{0, 0, 10, 10}},
       {{-5, 5, 5, 15}},
       {{0, 5, 5, 10}}},
      {"a part outside every area", {{0, 0, 10, 10}}, {{10, 0, 20, 10}}, {}},
      {"no areas", {}, {{0, 0, 10, 10}}, {}},
  };
  for (const Case& test : cases) {
    PresentedAreas presented(test.areas);
    std::vector<Rect> sent;
    for (const Rect& part : test.parts) {
      presented.Within(part, [&](const Rect& piece) { sent.push_back(piece); });
    }
    EXPECT_EQ(sent, test.sent) << test.what;
  }
}

}  // namespace
}  // namespace tavik::ui
