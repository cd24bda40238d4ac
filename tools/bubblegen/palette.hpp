// Colours shared by the bitmaps and the icon.
#pragma once

#include <array>
#include <cstdint>

namespace tavik::bubblegen {

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};

// The standard 16-colour palette. Its halves are also the first eight and last eight of the
// twenty static colours of the 256-colour system palette.
inline constexpr std::array<Rgb, 16> kStandard16{{{0, 0, 0},
                                                  {128, 0, 0},
                                                  {0, 128, 0},
                                                  {128, 128, 0},
                                                  {0, 0, 128},
                                                  {128, 0, 128},
                                                  {0, 128, 128},
                                                  {192, 192, 192},
                                                  {128, 128, 128},
                                                  {255, 0, 0},
                                                  {0, 255, 0},
                                                  {255, 255, 0},
                                                  {0, 0, 255},
                                                  {255, 0, 255},
                                                  {0, 255, 255},
                                                  {255, 255, 255}}};

}  // namespace tavik::bubblegen
