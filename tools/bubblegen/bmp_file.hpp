// The bubbles' 8-bit bitmap file form and its 256-colour table.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tools/bubblegen/bubble_art.hpp"
#include "tools/bubblegen/palette.hpp"

namespace tavik::bubblegen {

// The twenty static colours of the default system palette in entries 0-9 and 246-255, and a
// colour cube in between.
std::array<Rgb, 256> BubblePalette();

// BITMAPFILEHEADER, 40-byte BITMAPINFOHEADER, the full colour table, then the rows bottom-up,
// each padded with zeros to a multiple of four bytes.
std::vector<std::uint8_t> EncodeBitmap8(const IndexedImage& image);

}  // namespace tavik::bubblegen
