/*
 * Checks ReadBitmap against a valid 74-byte bitmap built in memory. The tests start from
 * SmallBitmap and either decode it, vary a field that may vary, or damage it and expect a
 * BitmapError. The table of broken cases also matches part of the message, which tells the
 * intended check from another that happens to throw.
 */
#include "assets/bitmap_reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace tavik::assets {
namespace {

using Bytes = std::vector<std::uint8_t>;

void Put16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}
// Takes the signed width and height: -3 is stored as FD FF FF FF, which the reader turns back into
// -3.
void Put32(Bytes& b, std::size_t at, std::int32_t v) { Put32(b, at, static_cast<std::uint32_t>(v)); }

// A 3 x 2 bitmap with a 3-entry colour table: bottom row indices 0 1 2, top row 2 1 0, each row
// padded with one byte.
constexpr std::size_t kTableAt = 54;
constexpr std::size_t kPixelsAt = kTableAt + 3 * 4;
Bytes SmallBitmap() {
  // 66 bytes up to the pixels plus two 4-byte rows make 74. The zero fill also supplies the
  // compression field, which is not set below and must be 0.
  Bytes b(kPixelsAt + 2 * 4, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<std::uint32_t>(b.size()));
  Put32(b, 10, static_cast<std::uint32_t>(kPixelsAt));
  Put32(b, 14, 40u);
  Put32(b, 18, 3);
  Put32(b, 22, 2);
  Put16(b, 26, 1);
  Put16(b, 28, 8);
  // Two rows of 4 bytes, padding included; 3 x 2 = 6 would be refused.
  Put32(b, 34, 8u);
  Put32(b, 46, 3u);
  const std::uint8_t table[] = {0x00, 0x00, 0x80, 0,   // red
                                0x00, 0xFF, 0x00, 0,   // green
                                0x30, 0x20, 0x10, 0};  // 0x102030
  std::copy(std::begin(table), std::end(table), b.begin() + kTableAt);
  const std::uint8_t rows[] = {0, 1, 2, 0, 2, 1, 0, 0};
  std::copy(std::begin(rows), std::end(rows), b.begin() + kPixelsAt);
  return b;
}

TEST(BitmapReader, DecodesBottomUpPaddedRowsThroughTheColourTable) {
  const Image image = ReadBitmap(SmallBitmap());
  EXPECT_EQ(image.width, 3);
  EXPECT_EQ(image.height, 2);
  // The second stored row, 2 1 0, comes out first. Index 2 holds 30 20 10 in blue, green, red
  // order, hence 0x102030.
  const std::vector<std::uint32_t> expected = {0x102030, 0x00FF00, 0x800000,   // top row first
                                               0x800000, 0x00FF00, 0x102030};
  EXPECT_EQ(image.pixels, expected);
}

TEST(BitmapReader, AcceptsAZeroImageSizeField) {
  Bytes b = SmallBitmap();
  Put32(b, 34, 0u);
  EXPECT_EQ(ReadBitmap(b).pixels.size(), 6u);
}

// One way to spoil a good bitmap, and a piece of text that the resulting error must contain.
struct BrokenCase {
  const char* name;
  std::function<void(Bytes&)> damage;
  const char* message_part;
};

// Changes the length and the size field together so that the reader's equality check still passes.
// The field fills bytes 2 to 5, so size must be at least 6.
void SetSize(Bytes& b, std::size_t size) {
  b.resize(size);
  Put32(b, 2, static_cast<std::uint32_t>(size));
}

TEST(BitmapReader, RejectsWhatItCannotRead) {
  // Several cases depend on the order of the reader's checks. A colour count of 0 means 256
  // entries, ending at 54 + 1024 = 1078, far past 74 bytes. A height of 3 needs 12 pixel bytes
  // where 8 remain; its image size is zeroed too, or the mismatch check would throw first.
  const BrokenCase cases[] = {
      {"empty", [](Bytes& b) { b.clear(); }, "truncated"},
      {"shorter than the headers", [](Bytes& b) { b.resize(53); }, "truncated"},
      {"no BM magic", [](Bytes& b) { b[1] = 'A'; }, "not a BMP"},
      {"last byte missing", [](Bytes& b) { b.pop_back(); }, "truncated"},
      {"file size field too small", [](Bytes& b) { Put32(b, 2, 60u); }, "file size field"},
      {"12-byte core header", [](Bytes& b) { Put32(b, 14, 12u); }, "info header is 12 bytes"},
      {"124-byte V5 header", [](Bytes& b) { Put32(b, 14, 124u); }, "info header is 124 bytes"},
      {"zero width", [](Bytes& b) { Put32(b, 18, 0); }, "width 0"},
      {"negative width", [](Bytes& b) { Put32(b, 18, -3); }, "width -3"},
      {"absurd width", [](Bytes& b) { Put32(b, 18, 1 << 30); }, "width"},
      {"zero height", [](Bytes& b) { Put32(b, 22, 0); }, "height 0"},
      {"top-down rows", [](Bytes& b) { Put32(b, 22, -2); }, "top-down"},
      {"absurd height", [](Bytes& b) { Put32(b, 22, 0x7FFFFFFF); }, "height"},
      {"two planes", [](Bytes& b) { Put16(b, 26, 2); }, "planes"},
      {"4 bits per pixel", [](Bytes& b) { Put16(b, 28, 4); }, "4 bits per pixel"},
      {"24 bits per pixel", [](Bytes& b) { Put16(b, 28, 24); }, "24 bits per pixel"},
      {"RLE8 compression", [](Bytes& b) { Put32(b, 30, 1u); }, "compression 1"},
      {"more than 256 colours", [](Bytes& b) { Put32(b, 46, 257u); }, "257 entries"},
      {"colour table past the end", [](Bytes& b) { Put32(b, 46, 0u); }, "colour table runs past"},
      {"pixel offset inside the table", [](Bytes& b) { Put32(b, 10, 60u); }, "inside the headers or colour table"},
      {"pixel offset past the end", [](Bytes& b) { Put32(b, 10, 0xFFFFFFF0u); }, "pixel data runs past"},
      {"rows past the end", [](Bytes& b) { Put32(b, 22, 3); Put32(b, 34, 0u); }, "pixel data runs past"},
      {"image size field inconsistent", [](Bytes& b) { Put32(b, 34, 6u); }, "image size field 6"},
      {"pixel outside the colour table", [](Bytes& b) { b[kPixelsAt + 1] = 3; }, "uses colour 3 of a 3-entry table"},
  };
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case, so that damage does not carry over to the next.
    Bytes b = SmallBitmap();
    c.damage(b);
    try {
      ReadBitmap(b);
      // Reached only when the read returns; it records the failure and lets the remaining cases
      // run.
      ADD_FAILURE() << "read without error";
    } catch (const BitmapError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
    }
  }
}

// Cut at every length, with the size field agreeing, so only the other checks can catch it.
TEST(BitmapReader, RejectsEveryTruncationEvenWithAMatchingSizeField) {
  const Bytes whole = SmallBitmap();
  // Lengths 0 to 53 fail the header check, 54 to 65 cut the colour table, and 66 to 73 leave fewer
  // than the 8 pixel bytes needed.
  for (std::size_t size = 0; size < whole.size(); ++size) {
    SCOPED_TRACE(size);
    Bytes b = whole;
    // Shorter cuts have no room for the whole size field, and the header length check rejects them
    // before it is read.
    if (size >= 6) {
      SetSize(b, size);
    } else {
      b.resize(size);
    }
    EXPECT_THROW(ReadBitmap(b), BitmapError);
  }
}

}  // namespace
}  // namespace tavik::assets
