// The generator against the committed files, and the icon's structure and picture.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tools/bubblegen/asset_files.hpp"

namespace tavik::bubblegen {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened is a non-fatal failure and gives an empty vector, so the caller
// carries on with no bytes.
Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "cannot open " << path;
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::filesystem::path kAssets = TAVIK_ASSETS_DIR;

TEST(Bubblegen, RegeneratedFilesMatchTheCommittedAssets) {
  // The random number gives each run its own folder, so runs that share the temporary directory do
  // not overwrite each other's files.
  const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) /
                                    ("bubblegen-" + std::to_string(std::random_device{}()));
  // The folder has to exist before the generator runs: WriteAssetFiles throws for a missing one,
  // as the next test expects.
  std::filesystem::create_directories(dir);
  WriteAssetFiles(dir);
  for (const char* name : {"bubble100.bmp", "bubble70.bmp", "tavik.ico"}) {
    SCOPED_TRACE(name);
    const Bytes written = ReadFile(dir / name);
    // Two empty vectors compare equal, so emptiness is checked apart from the comparison below.
    EXPECT_FALSE(written.empty());
    EXPECT_TRUE(written == ReadFile(kAssets / name)) << "run bubblegen and commit its output into assets/";
  }
  std::filesystem::remove_all(dir);
}

TEST(Bubblegen, ReportsADirectoryItCannotWriteInto) {
  EXPECT_THROW(WriteAssetFiles(kAssets / "no-such-directory"), std::runtime_error);
}

// ---- The icon file ----

std::uint32_t Field(const Bytes& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  // Little-endian: the loop starts at the highest byte, so the two bytes 00 01 give 1 and then 1
  // << 8 | 0 = 256. With at(), a field that runs past the end of the file throws instead of
  // reading beyond it.
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b.at(at + static_cast<std::size_t>(i));
  return v;
}

enum Colour : std::uint32_t {
  kBlack = 0x000000,
  kWhite = 0xFFFFFF,
  kCyan = 0x00FFFF,
  kGrey = 0x808080,
  kClear = 0xFF000000,  // AND mask set over a zero colour: the ground shows through
};

struct IconPicture {
  int size = 0;
  int bits = 0;
  std::vector<std::uint32_t> palette;
  std::vector<std::uint32_t> pixels;  // top row first
  // Outside the picture counts as clear ground, so neighbour checks can step over the edge without
  // a bounds test of their own.
  std::uint32_t At(int col, int row) const {
    if (col < 0 || row < 0 || col >= size || row >= size) return kClear;
    return pixels[static_cast<std::size_t>(row * size + col)];
  }
};

// Decodes one image of the icon, checking its DIB header on the way.
IconPicture DecodeImage(const Bytes& ico, std::size_t at, std::size_t length, int size, int bits) {
  IconPicture picture{size, bits, {}, {}};
  EXPECT_EQ(Field(ico, at, 4), 40u);
  EXPECT_EQ(Field(ico, at + 4, 4), static_cast<std::uint32_t>(size));
  EXPECT_EQ(Field(ico, at + 8, 4), static_cast<std::uint32_t>(2 * size));  // colours and AND mask
  EXPECT_EQ(Field(ico, at + 12, 2), 1u);
  EXPECT_EQ(Field(ico, at + 14, 2), static_cast<std::uint32_t>(bits));
  EXPECT_EQ(Field(ico, at + 16, 4), 0u);
  const auto colours = std::size_t{1} << bits;
  const auto n = static_cast<std::size_t>(size);
  // Rows are padded to whole 32-bit units. At size 16 with 4 bits, a colour row is (64 + 31) / 32
  // * 4 = 8 bytes and a mask row (16 + 31) / 32 * 4 = 4. The whole image is then 40 + 16 * 4 + 12
  // * 16 = 296 bytes.
  const std::size_t colour_stride = (n * static_cast<std::size_t>(bits) + 31) / 32 * 4;
  const std::size_t mask_stride = (n + 31) / 32 * 4;
  EXPECT_EQ(length, 40 + colours * 4 + (colour_stride + mask_stride) * n);
  EXPECT_EQ(Field(ico, at + 20, 4), (colour_stride + mask_stride) * n);
  // Entries are stored blue, green, red and a fourth byte, which reads as 0x00RRGGBB. The fourth
  // byte stays in the top eight bits, so comparing palettes also checks that it is zero.
  for (std::size_t i = 0; i < colours; ++i) picture.palette.push_back(Field(ico, at + 40 + 4 * i, 4));
  const std::size_t colour_at = at + 40 + colours * 4;
  const std::size_t mask_at = colour_at + colour_stride * n;
  // Reads one pixel's value from either bitmap. Rows are stored bottom-up, hence n - 1 - row, and
  // the leftmost pixel sits in the highest bits of its byte. For width 4 and column 3, bit is 12:
  // byte 1, shift 8 - 4 - 4 = 0, the low half. For width 1 and column 10, it is byte 1, shift 8 -
  // 1 - 2 = 5.
  auto bit_field = [&](std::size_t base, std::size_t stride, int width, std::size_t row, std::size_t col) {
    const std::size_t bit = col * static_cast<std::size_t>(width);
    const unsigned byte = ico.at(base + (n - 1 - row) * stride + bit / 8);
    return (byte >> (8 - width - static_cast<int>(bit % 8))) & ((1u << width) - 1);
  };
  for (std::size_t row = 0; row < n; ++row) {
    for (std::size_t col = 0; col < n; ++col) {
      const unsigned index = bit_field(colour_at, colour_stride, bits, row, col);
      // The mask decides first: a set bit makes the pixel clear whatever the palette says. Index 0
      // stands for black because both palettes begin with it, which
      // HoldsThreeImagesWithTheirPalettes checks.
      if (bit_field(mask_at, mask_stride, 1, row, col)) {
        EXPECT_EQ(index, 0u) << "a masked pixel must be black, or it inverts the screen";
        picture.pixels.push_back(kClear);
      } else {
        // Dropping the top byte keeps an opaque colour from ever equalling kClear.
        picture.pixels.push_back(picture.palette[index] & 0xFFFFFF);
      }
    }
  }
  return picture;
}

// Walks the icon's directory and decodes each image where its entry points, checking that entry
// and image header agree on size and depth.
std::vector<IconPicture> ReadIcon() {
  const Bytes ico = ReadFile(kAssets / "tavik.ico");
  EXPECT_EQ(Field(ico, 0, 2), 0u);
  EXPECT_EQ(Field(ico, 2, 2), 1u);  // icon, not cursor
  EXPECT_EQ(Field(ico, 4, 2), 3u);
  struct Expected {
    int size, bits;
  };
  // The tests below pick pictures by this order: 0 is the two-colour image, 1 the large colour one
  // and 2 the small colour one.
  const Expected expected[] = {{32, 1}, {32, 4}, {16, 4}};
  std::vector<IconPicture> pictures;
  // The first image starts right after the 6-byte header and three 16-byte entries, at 54. Each
  // length then moves the expected offset on.
  std::size_t next = 6 + 3 * 16;
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const std::size_t entry = 6 + 16 * i;
    const auto [size, bits] = expected[i];
    EXPECT_EQ(Field(ico, entry, 1), static_cast<std::uint32_t>(size));
    EXPECT_EQ(Field(ico, entry + 1, 1), static_cast<std::uint32_t>(size));
    // The colour count is one byte wide, enough for the 2 and 16 colours used here.
    EXPECT_EQ(Field(ico, entry + 2, 1), 1u << bits);
    EXPECT_EQ(Field(ico, entry + 3, 1), 0u);
    EXPECT_EQ(Field(ico, entry + 4, 2), 1u);
    EXPECT_EQ(Field(ico, entry + 6, 2), static_cast<std::uint32_t>(bits));
    const std::size_t length = Field(ico, entry + 8, 4);
    const std::size_t offset = Field(ico, entry + 12, 4);
    EXPECT_EQ(offset, next) << "images follow each other without gaps";
    next = offset + length;
    pictures.push_back(DecodeImage(ico, offset, length, size, bits));
  }
  // After the last image, next is the end of its data, so trailing bytes would fail here.
  EXPECT_EQ(next, ico.size());
  return pictures;
}

TEST(Icon, HoldsThreeImagesWithTheirPalettes) {
  const std::vector<IconPicture> pictures = ReadIcon();
  ASSERT_EQ(pictures.size(), 3u);
  EXPECT_EQ(pictures[0].palette, (std::vector<std::uint32_t>{0x000000, 0xFFFFFF}));
  const std::vector<std::uint32_t> standard16 = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                                 0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                                 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  EXPECT_EQ(pictures[1].palette, standard16);
  EXPECT_EQ(pictures[2].palette, standard16);
}

// The starting bounds lie outside every picture, so the first matching pixel replaces all four. A
// colour that does not occur keeps them, with count 0.
struct Extent {
  int count = 0;
  int top = 1000, bottom = -1, left = 1000, right = -1;
  double mean_col = 0, mean_row = 0;
};
Extent ExtentOf(const IconPicture& p, std::uint32_t colour) {
  Extent e;
  for (int row = 0; row < p.size; ++row) {
    for (int col = 0; col < p.size; ++col) {
      if (p.At(col, row) != colour) continue;
      ++e.count;
      e.top = std::min(e.top, row);
      e.bottom = std::max(e.bottom, row);
      e.left = std::min(e.left, col);
      e.right = std::max(e.right, col);
      e.mean_col += col;
      e.mean_row += row;
    }
  }
  // The means hold plain sums up to this point. With no pixels they stay 0 rather than being
  // divided by zero.
  if (e.count) {
    e.mean_col /= e.count;
    e.mean_row /= e.count;
  }
  return e;
}

// The leftmost opaque column of a row, or -1.
int LeftEdge(const IconPicture& p, int row) {
  for (int col = 0; col < p.size; ++col) {
    if (p.At(col, row) != kClear) return col;
  }
  return -1;
}

TEST(Icon, ColourImagesShowAShadowedSlantedWindowOnAClearGround) {
  const std::vector<IconPicture> pictures = ReadIcon();
  for (std::size_t i : {1u, 2u}) {
    const IconPicture& p = pictures[i];
    SCOPED_TRACE(p.size);
    for (int row = 0; row < p.size; ++row) {
      for (int col = 0; col < p.size; ++col) {
        const std::uint32_t c = p.At(col, row);
        ASSERT_TRUE(c == kClear || c == kBlack || c == kWhite || c == kCyan || c == kGrey) << std::hex << c;
        // The outline keeps white and cyan from ever meeting the ground or each other.
        if (c == kWhite || c == kCyan) {
          // Only the four side neighbours count; diagonal contact is allowed. A white or cyan
          // pixel on the picture's border fails too, because At answers kClear beyond it.
          for (auto [dc, dr] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
            const std::uint32_t next = p.At(col + dc, row + dr);
            EXPECT_TRUE(next == c || next == kBlack) << col << "," << row;
          }
        }
      }
    }
    for (int corner : {0, p.size - 1}) {
      EXPECT_EQ(p.At(corner, 0), kClear);
      EXPECT_EQ(p.At(corner, p.size - 1), kClear);
    }
    const Extent white = ExtentOf(p, kWhite), cyan = ExtentOf(p, kCyan), grey = ExtentOf(p, kGrey);
    // Without these checks a missing colour could pass unnoticed: absent cyan has bottom -1, which
    // is above any white.
    ASSERT_GT(white.count, 0);
    ASSERT_GT(cyan.count, 0);
    ASSERT_GT(grey.count, 0);
    EXPECT_LT(cyan.bottom, white.top) << "title bar above the window's white";
    EXPECT_GT(grey.mean_col, white.mean_col) << "shadow to the right";
    EXPECT_GT(grey.mean_row, white.mean_row) << "shadow below";
    EXPECT_GT(grey.bottom, white.bottom);
    EXPECT_GT(grey.right, white.right);
    // At a slant: the window's left edge stands further right at the top than at the bottom.
    const Extent black = ExtentOf(p, kBlack);
    // Both rows hold black, so LeftEdge finds an opaque pixel in each and never answers -1 here.
    EXPECT_GT(LeftEdge(p, black.top), LeftEdge(p, black.bottom));
  }
}

TEST(Icon, TwoColourImageDrawsTheSamePictureInBlackAndWhite) {
  const std::vector<IconPicture> pictures = ReadIcon();
  const IconPicture& mono = pictures[0];
  const IconPicture& colour = pictures[1];
  for (int row = 0; row < 32; ++row) {
    for (int col = 0; col < 32; ++col) {
      const std::uint32_t c = colour.At(col, row);
      // Cyan and grey both turn black, so the title bar and the shadow merge with the outline;
      // only white and the clear ground carry over unchanged.
      const std::uint32_t expected = c == kClear ? kClear : c == kWhite ? kWhite : kBlack;
      EXPECT_EQ(mono.At(col, row), expected) << col << "," << row;
    }
  }
}

}  // namespace
}  // namespace tavik::bubblegen
