// The program icon: one picture at 32 x 32 in 2 and 16 colours and at 16 x 16 in 16 colours.
#pragma once

#include <cstdint>
#include <vector>

namespace tavik::bubblegen {

enum class IconColour : std::uint8_t { kClear, kBlack, kWhite, kCyan, kGrey };

// The picture at size x size pixels, top row first.
std::vector<IconColour> DrawIcon(int size);

// A .ico file: ICONDIR, three entries, then for each image a BITMAPINFOHEADER DIB whose height
// counts the colour bitmap and the AND mask together.
std::vector<std::uint8_t> EncodeIcon();

}  // namespace tavik::bubblegen
