#pragma once

#include <cstdint>
#include <span>

// The two bubble bitmaps, built into the program from assets/ when it is compiled.
namespace tavik::assets {

std::span<const std::uint8_t> Bubble100Bitmap();
std::span<const std::uint8_t> Bubble70Bitmap();

}  // namespace tavik::assets
