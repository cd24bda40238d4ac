/*
 * Turns the bytes of an 8-bit palette BMP into pixels with the top row first. ReadBitmap checks
 * the header fields it uses against fixed limits and the real byte count, then loads the colour
 * table, and only then walks the rows. A failed check throws through Fail, so a caller gets a
 * whole picture or a BitmapError. The order matters: the length check makes the fixed-offset reads
 * legal, and the range checks keep the later size arithmetic small.
 */
#include "assets/bitmap_reader.hpp"

#include <string>

namespace tavik::assets {
namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
// Far larger than any bubble, small enough that width * height can never overflow.
constexpr std::int32_t kMaxDimension = 4096;

[[noreturn]] void Fail(const std::string& why) { throw BitmapError("bitmap: " + why); }

// Field reads are only made below the header sizes checked first, so they stay in bounds.
std::uint32_t U32(std::span<const std::uint8_t> bytes, std::size_t at) {
  // Each byte is widened to unsigned before its shift: it would otherwise promote to a signed int,
  // where 0x80 or more shifted by 24 reaches the sign bit. Bytes 4A 00 00 00 give 74.
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}
std::uint16_t U16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}
std::int32_t I32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::int32_t>(U32(bytes, at));
}

}  // namespace

Image ReadBitmap(std::span<const std::uint8_t> bytes) {
  const std::size_t size = bytes.size();
  if (size < kFileHeaderSize + kInfoHeaderSize) {
    Fail("truncated: " + std::to_string(size) + " bytes is shorter than the headers");
  }
  if (bytes[0] != 'B' || bytes[1] != 'M') Fail("not a BMP file (no \"BM\" at the start)");
  const std::uint32_t file_size = U32(bytes, 2);
  // Equality is required both ways, so extra bytes after the picture are refused as well as
  // missing ones.
  if (file_size != size) {
    Fail("file size field says " + std::to_string(file_size) + " bytes but there are " + std::to_string(size) +
         (file_size > size ? " (truncated)" : ""));
  }
  const std::uint32_t pixel_offset = U32(bytes, 10);

  const std::uint32_t header_size = U32(bytes, 14);
  if (header_size != kInfoHeaderSize) {
    Fail("info header is " + std::to_string(header_size) + " bytes, only the 40-byte BITMAPINFOHEADER is read");
  }
  const std::int32_t width = I32(bytes, 18);
  const std::int32_t height = I32(bytes, 22);
  const std::uint16_t planes = U16(bytes, 26);
  const std::uint16_t bits_per_pixel = U16(bytes, 28);
  const std::uint32_t compression = U32(bytes, 30);
  const std::uint32_t image_size = U32(bytes, 34);
  const std::uint32_t colours_used = U32(bytes, 46);

  if (width <= 0 || width > kMaxDimension) Fail("width " + std::to_string(width) + " is out of range");
  // Tested apart from zero so that a top-down file gets its own message.
  if (height < 0) Fail("top-down rows (negative height) are not read");
  if (height == 0 || height > kMaxDimension) Fail("height " + std::to_string(height) + " is out of range");
  if (planes != 1) Fail(std::to_string(planes) + " planes, expected 1");
  if (bits_per_pixel != 8) Fail(std::to_string(bits_per_pixel) + " bits per pixel, only 8 is read");
  if (compression != 0) Fail("compression " + std::to_string(compression) + ", only uncompressed BI_RGB is read");
  if (colours_used > 256) Fail("colour table of " + std::to_string(colours_used) + " entries, at most 256");

  // A count of 0 stands for the full 256-entry table.
  const std::size_t colours = colours_used == 0 ? 256 : colours_used;
  const std::size_t table_at = kFileHeaderSize + kInfoHeaderSize;
  const std::size_t table_end = table_at + colours * 4;
  if (table_end > size) Fail("colour table runs past the end of the file");
  if (pixel_offset < table_end) {
    Fail("pixel data offset " + std::to_string(pixel_offset) + " lies inside the headers or colour table");
  }

  const auto w = static_cast<std::size_t>(width);
  const auto h = static_cast<std::size_t>(height);
  // Rounds the row length up to a multiple of four: a width of 3 or 4 gives 4, and 5 gives 8.
  const std::size_t stride = (w + 3) / 4 * 4;
  if (image_size != 0 && image_size != stride * h) {
    Fail("image size field " + std::to_string(image_size) + " does not match " + std::to_string(w) + " x " +
         std::to_string(h) + " pixels in padded rows (" + std::to_string(stride * h) + " bytes)");
  }
  // The first test keeps the unsigned subtraction from wrapping. A gap between the table and the
  // pixels is accepted, since only the start and the length are checked.
  if (pixel_offset > size || size - pixel_offset < stride * h) Fail("pixel data runs past the end of the file");

  std::vector<std::uint32_t> table(colours);
  for (std::size_t i = 0; i < colours; ++i) {
    const std::size_t at = table_at + i * 4;  // blue, green, red, reserved
    // The reserved byte is dropped, which leaves the top byte zero: 30 20 10 00 becomes 0x102030.
    table[i] = static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
               bytes[at];
  }

  Image image{width, height, std::vector<std::uint32_t>(w * h)};
  // Row counts from the top of the picture. With a height of 2, row 0 reads one stride past
  // pixel_offset and row 1 reads at pixel_offset itself.
  for (int row = 0; row < height; ++row) {
    // Rows are stored bottom-up.
    const std::size_t source = pixel_offset + static_cast<std::size_t>(height - 1 - row) * stride;
    for (int col = 0; col < width; ++col) {
      const std::uint8_t index = bytes[source + static_cast<std::size_t>(col)];
      // A table may hold fewer than 256 colours, so each index is checked before the lookup.
      // Padding bytes are not visited and may hold any value.
      if (index >= colours) {
        Fail("pixel (" + std::to_string(col) + ", " + std::to_string(row) + ") uses colour " + std::to_string(index) +
             " of a " + std::to_string(colours) + "-entry table");
      }
      image.pixels[Offset(col, row, width)] = table[index];
    }
  }
  return image;
}

}  // namespace tavik::assets
