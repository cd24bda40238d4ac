#include "tools/bubblegen/bubble_art.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tavik::bubblegen {
namespace {

constexpr Pixel kLargeCentre{49, 50};
constexpr int kLargeRadius = 34;
constexpr Pixel kSmallCentre{34, 35};
constexpr int kSmallRadius = 24;

struct Span {
  int row;
  int first_col;
  int last_col;
};

struct Offset {
  int right;
  int down;
};

struct Move {
  Offset from;
  Offset to;
};

std::vector<Pixel> FromSpans(std::initializer_list<Span> spans) {
  std::vector<Pixel> pixels;
  for (const Span& span : spans) {
    for (int col = span.first_col; col <= span.last_col; ++col) pixels.push_back({col, span.row});
  }
  return pixels;
}

Pixel At(Pixel centre, Offset offset) { return {centre.col + offset.right, centre.row + offset.down}; }

// Moves each `from` pixel of the ring to `to`; a move whose `from` is missing is a drawing error.
void ApplyMoves(std::vector<Pixel>& ring, Pixel centre, std::initializer_list<Move> moves) {
  for (const Move& move : moves) {
    auto it = std::find(ring.begin(), ring.end(), At(centre, move.from));
    if (it == ring.end()) throw std::logic_error("ring move from a pixel not on the ring");
    *it = At(centre, move.to);
  }
}

IndexedImage Draw(int size, const std::vector<Pixel>& ring, const std::vector<Pixel>& highlight) {
  IndexedImage image{size, std::vector<std::uint8_t>(static_cast<std::size_t>(size * size), kNavyIndex)};
  auto put = [&](const Pixel& p, std::uint8_t index) {
    image.indices[static_cast<std::size_t>(p.row * size + p.col)] = index;
  };
  for (const Pixel& p : ring) put(p, kCyanIndex);
  for (const Pixel& p : highlight) put(p, kWhiteIndex);
  return image;
}

}  // namespace

std::vector<Pixel> RasterCircle(Pixel centre, int radius) {
  std::vector<Pixel> pixels;
  auto add = [&](int right, int down) {
    const Pixel p = At(centre, {right, down});
    if (std::find(pixels.begin(), pixels.end(), p) == pixels.end()) pixels.push_back(p);
  };
  for (int t = 0;; ++t) {
    const int s = static_cast<int>(std::lround(std::sqrt(static_cast<double>(radius * radius - t * t))));
    if (t > s) break;
    for (int sign_a : {1, -1}) {
      for (int sign_b : {1, -1}) {
        add(sign_a * s, sign_b * t);
        add(sign_a * t, sign_b * s);
      }
    }
  }
  return pixels;
}

std::vector<Pixel> LargeRing() {
  std::vector<Pixel> ring = RasterCircle(kLargeCentre, kLargeRadius);
  // Twelve pixels one step nearer the centre: eight flatten the ring about 26° either side of
  // each axis, four shorten the bottom and right runs. Each move has its mirror across the
  // top-left to bottom-right diagonal, so the ring keeps that symmetry.
  ApplyMoves(ring, kLargeCentre,
             {{{31, 15}, {30, 15}},   {{-31, 15}, {-30, 15}}, {{31, -15}, {30, -15}},
              {{-31, -15}, {-30, -15}}, {{15, 31}, {15, 30}},   {{-15, 31}, {-15, 30}},
              {{15, -31}, {15, -30}},   {{-15, -31}, {-15, -30}}, {{5, 34}, {5, 33}},
              {{-5, 34}, {-5, 33}},     {{34, 5}, {33, 5}},     {{34, -5}, {33, -5}}});
  return ring;
}

std::vector<Pixel> SmallRing() {
  std::vector<Pixel> ring = RasterCircle(kSmallCentre, kSmallRadius);
  // The ends of the four straight runs step inward, so the top and bottom runs cover columns
  // 31-37, the left run rows 31-38 and the right run rows 32-37; the upper-left shoulder is
  // flattened by one step and one pixel at (37, 12) closes the corner under the top run.
  ApplyMoves(ring, kSmallCentre,
             {{{-4, -24}, {-4, -23}},   {{4, -24}, {4, -23}},     {{-4, 24}, {-4, 23}},
              {{4, 24}, {4, 23}},       {{-24, 4}, {-23, 4}},     {{24, -4}, {23, -4}},
              {{24, 3}, {23, 3}},       {{24, 4}, {23, 4}},       {{-18, -16}, {-18, -15}},
              {{-17, -17}, {-17, -16}}, {{-16, -18}, {-16, -17}}, {{-15, -19}, {-15, -18}}});
  ring.push_back(At(kSmallCentre, {3, -23}));
  return ring;
}

std::vector<Pixel> LargeHighlight() {
  return FromSpans({{65, 69, 70}, {66, 69, 70}, {67, 68, 70}, {68, 67, 70}, {69, 66, 69}, {70, 64, 68},
                    {71, 62, 67}, {72, 62, 65}, {73, 62, 63}, {74, 57, 59}, {75, 57, 59}, {76, 58, 59}});
}

std::vector<Pixel> SmallHighlight() {
  return FromSpans({{45, 48, 49}, {46, 48, 49}, {47, 48, 49}, {48, 46, 48}, {49, 45, 47}, {50, 43, 45},
                    {51, 43, 44}, {52, 40, 41}, {53, 41, 41}});
}

IndexedImage DrawLargeBubble() { return Draw(100, LargeRing(), LargeHighlight()); }
IndexedImage DrawSmallBubble() { return Draw(70, SmallRing(), SmallHighlight()); }

}  // namespace tavik::bubblegen
