/*
 * Turns a square of palette indices into a complete bitmap file in memory. Sizes are worked out
 * first, because the headers state them before any pixel is written. The colour table must keep
 * its order, since pixels are stored as bare indices into it.
 */
#include "tools/bubblegen/bmp_file.hpp"

#include "tools/bubblegen/byte_writer.hpp"

namespace tavik::bubblegen {

std::array<Rgb, 256> BubblePalette() {
  std::array<Rgb, 256> palette{};
  // The second half lands at 248-255, so kStandard16[14] becomes entry 254, the cyan that the
  // rings use.
  for (std::size_t i = 0; i < 8; ++i) {
    palette[i] = kStandard16[i];
    palette[248 + i] = kStandard16[8 + i];
  }
  palette[8] = {192, 220, 192};
  palette[9] = {166, 202, 240};
  palette[246] = {255, 251, 240};
  palette[247] = {160, 160, 164};
  // The low three bits of i set red, the next three green and the top two blue: 245 gives 160,
  // 192, 192.
  for (unsigned i = 10; i < 246; ++i) {
    palette[i] = {static_cast<std::uint8_t>(32 * (i % 8)), static_cast<std::uint8_t>(32 * ((i / 8) % 8)),
                  static_cast<std::uint8_t>(64 * (i / 64))};
  }
  return palette;
}

std::vector<std::uint8_t> EncodeBitmap8(const IndexedImage& image) {
  constexpr std::uint32_t kFileHeaderSize = 14;
  constexpr std::uint32_t kInfoHeaderSize = 40;
  constexpr std::uint32_t kTableSize = 256 * 4;
  constexpr std::uint32_t kPixelsPerMetre = 3780;  // 96 dots per inch
  const auto size = static_cast<std::uint32_t>(image.size);
  // Rounds up to a multiple of four: 70 becomes 72, so each row ends in two zero bytes, while 100
  // needs none.
  const std::uint32_t stride = (size + 3) / 4 * 4;
  const std::uint32_t image_size = stride * size;
  const std::uint32_t pixel_offset = kFileHeaderSize + kInfoHeaderSize + kTableSize;

  ByteWriter out;
  out.U8('B');
  out.U8('M');
  out.U32(pixel_offset + image_size);
  out.U32(0);  // reserved
  out.U32(pixel_offset);

  out.U32(kInfoHeaderSize);
  out.I32(image.size);
  out.I32(image.size);  // positive: bottom-up rows
  out.U16(1);           // planes
  out.U16(8);           // bits per pixel
  out.U32(0);           // BI_RGB
  out.U32(image_size);
  out.I32(kPixelsPerMetre);
  out.I32(kPixelsPerMetre);
  out.U32(0);  // colours used: 0 means all 256
  out.U32(0);  // colours important: all

  for (const Rgb& c : BubblePalette()) {
    out.U8(c.blue);
    out.U8(c.green);
    out.U8(c.red);
    out.U8(0);
  }

  for (int row = image.size - 1; row >= 0; --row) {
    for (int col = 0; col < image.size; ++col) out.U8(image.At(col, row));
    out.Zeros(stride - size);
  }
  return out.Take();
}

}  // namespace tavik::bubblegen
