// The two bubble drawings as palette-indexed rasters.
#pragma once

#include <cstdint>
#include <vector>

namespace tavik::bubblegen {

// Palette entries the bubbles use.
inline constexpr std::uint8_t kNavyIndex = 4;
inline constexpr std::uint8_t kCyanIndex = 254;
inline constexpr std::uint8_t kWhiteIndex = 255;

struct Pixel {
  int col = 0;
  int row = 0;
  friend bool operator==(const Pixel&, const Pixel&) = default;
};

// A square of palette indices, top row first.
struct IndexedImage {
  int size = 0;
  std::vector<std::uint8_t> indices;

  std::uint8_t At(int col, int row) const {
    return indices[static_cast<std::size_t>(row * size + col)];
  }
};

// Offsets (±s, ±t) and (±t, ±s) for t = 0, 1, ... while t <= s, with s the nearest whole number to
// sqrt(r² - t²), placed about the centre; each pixel once.
std::vector<Pixel> RasterCircle(Pixel centre, int radius);

std::vector<Pixel> LargeRing();
std::vector<Pixel> LargeHighlight();
std::vector<Pixel> SmallRing();
std::vector<Pixel> SmallHighlight();

IndexedImage DrawLargeBubble();  // 100 x 100
IndexedImage DrawSmallBubble();  // 70 x 70

}  // namespace tavik::bubblegen
