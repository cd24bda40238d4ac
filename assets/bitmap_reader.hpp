#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace tavik::assets {

// A decoded picture: width x height pixels, top row first, each 0x00RRGGBB.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

// Where pixel (x, y) lies in rows `width` pixels long: in an image's pixels, and in every
// frame of pixels in memory.
constexpr std::size_t Offset(int x, int y, int width) {
  return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
         static_cast<std::size_t>(x);
}

// A bitmap that cannot be read as the saver's 8-bit palette bitmaps.
class BitmapError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Decodes an uncompressed 8-bit BMP (BITMAPINFOHEADER, bottom-up rows padded to four bytes,
// a colour table). Anything else, or a truncated file, is a BitmapError; never a garbled picture.
Image ReadBitmap(std::span<const std::uint8_t> bytes);

}  // namespace tavik::assets
