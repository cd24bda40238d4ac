#include "tools/bubblegen/icon_art.hpp"

#include <array>

#include "tools/bubblegen/byte_writer.hpp"
#include "tools/bubblegen/palette.hpp"

namespace tavik::bubblegen {
namespace {

// The window as a parallelogram: top and bottom edges stay level, so they draw as clean lines at
// 16 x 16 too, and the sides lean right by one column every `rows_per_step` rows going up.
struct Design {
  int top;             // row of the top outline
  int bottom;          // row of the bottom outline
  int bottom_left;     // column of the left outline on the bottom row
  int width;           // columns from the left outline to the right outline, both included
  int rows_per_step;
  int title_rows;      // cyan rows under the top outline, then one black row
  int shadow;          // offset of the shadow, down and to the right
};

constexpr Design kDesign32{5, 24, 1, 23, 3, 4, 2};
constexpr Design kDesign16{2, 12, 1, 11, 3, 2, 1};

// Indices into the standard 16-colour palette.
std::uint8_t Standard16Index(IconColour colour) {
  switch (colour) {
    case IconColour::kWhite: return 15;
    case IconColour::kCyan: return 14;
    case IconColour::kGrey: return 8;
    case IconColour::kBlack:
    case IconColour::kClear: return 0;
  }
  return 0;
}

// Two colours: the title bar and the shadow turn black, the rest stays as it is.
std::uint8_t MonoIndex(IconColour colour) { return colour == IconColour::kWhite ? 1 : 0; }

struct IconImage {
  int size;
  int bits_per_pixel;
};

constexpr std::array<IconImage, 3> kImages{{{32, 1}, {32, 4}, {16, 4}}};

std::uint32_t RowBytes(int width, int bits_per_pixel) {
  return static_cast<std::uint32_t>((width * bits_per_pixel + 31) / 32 * 4);
}

std::vector<std::uint8_t> PackRows(int size, int bits_per_pixel, const std::vector<std::uint8_t>& values) {
  const std::uint32_t stride = RowBytes(size, bits_per_pixel);
  std::vector<std::uint8_t> packed;
  for (int row = size - 1; row >= 0; --row) {
    std::vector<std::uint8_t> line(stride, 0);
    for (int col = 0; col < size; ++col) {
      const unsigned value = values[static_cast<std::size_t>(row * size + col)];
      const int bit = col * bits_per_pixel;
      const int shift = 8 - bits_per_pixel - bit % 8;
      line[static_cast<std::size_t>(bit / 8)] |= static_cast<std::uint8_t>(value << shift);
    }
    packed.insert(packed.end(), line.begin(), line.end());
  }
  return packed;
}

std::vector<std::uint8_t> EncodeImage(const IconImage& image) {
  const std::vector<IconColour> picture = DrawIcon(image.size);
  std::vector<std::uint8_t> colour_values;
  std::vector<std::uint8_t> mask_values;
  for (IconColour c : picture) {
    colour_values.push_back(image.bits_per_pixel == 1 ? MonoIndex(c) : Standard16Index(c));
    mask_values.push_back(c == IconColour::kClear ? 1 : 0);
  }
  const std::vector<std::uint8_t> colour_rows = PackRows(image.size, image.bits_per_pixel, colour_values);
  const std::vector<std::uint8_t> mask_rows = PackRows(image.size, 1, mask_values);

  ByteWriter out;
  out.U32(40);
  out.I32(image.size);
  out.I32(image.size * 2);  // colour bitmap and AND mask
  out.U16(1);
  out.U16(static_cast<std::uint16_t>(image.bits_per_pixel));
  out.U32(0);  // BI_RGB
  out.U32(static_cast<std::uint32_t>(colour_rows.size() + mask_rows.size()));
  out.U32(0);
  out.U32(0);
  out.U32(0);
  out.U32(0);
  if (image.bits_per_pixel == 1) {
    for (std::uint8_t level : {std::uint8_t{0}, std::uint8_t{255}}) {
      out.U8(level);
      out.U8(level);
      out.U8(level);
      out.U8(0);
    }
  } else {
    for (const Rgb& rgb : kStandard16) {
      out.U8(rgb.blue);
      out.U8(rgb.green);
      out.U8(rgb.red);
      out.U8(0);
    }
  }
  out.Append(colour_rows);
  out.Append(mask_rows);
  return out.Take();
}

}  // namespace

std::vector<IconColour> DrawIcon(int size) {
  const Design& d = size >= 32 ? kDesign32 : kDesign16;
  auto left_at = [&](int row) { return d.bottom_left + (d.bottom - row) / d.rows_per_step; };
  // The window's colour at (col, row) with the window shifted by `offset`, or kClear outside it.
  auto window = [&](int col, int row, int offset) {
    row -= offset;
    col -= offset;
    if (row < d.top || row > d.bottom) return IconColour::kClear;
    const int left = left_at(row);
    const int right = left + d.width - 1;
    if (col < left || col > right) return IconColour::kClear;
    const int title_end = d.top + d.title_rows;
    if (row == d.top || row == d.bottom || col == left || col == right || row == title_end + 1) {
      return IconColour::kBlack;
    }
    return row <= title_end ? IconColour::kCyan : IconColour::kWhite;
  };

  std::vector<IconColour> picture(static_cast<std::size_t>(size * size), IconColour::kClear);
  for (int row = 0; row < size; ++row) {
    for (int col = 0; col < size; ++col) {
      IconColour colour = window(col, row, 0);
      if (colour == IconColour::kClear && window(col, row, d.shadow) != IconColour::kClear) {
        colour = IconColour::kGrey;
      }
      picture[static_cast<std::size_t>(row * size + col)] = colour;
    }
  }
  return picture;
}

std::vector<std::uint8_t> EncodeIcon() {
  std::vector<std::vector<std::uint8_t>> images;
  for (const IconImage& image : kImages) images.push_back(EncodeImage(image));

  ByteWriter out;
  out.U16(0);  // reserved
  out.U16(1);  // icon
  out.U16(static_cast<std::uint16_t>(kImages.size()));
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * kImages.size());
  for (std::size_t i = 0; i < kImages.size(); ++i) {
    const IconImage& image = kImages[i];
    out.U8(static_cast<std::uint8_t>(image.size));
    out.U8(static_cast<std::uint8_t>(image.size));
    out.U8(static_cast<std::uint8_t>(1u << image.bits_per_pixel));  // colour count
    out.U8(0);
    out.U16(1);  // planes
    out.U16(static_cast<std::uint16_t>(image.bits_per_pixel));
    out.U32(static_cast<std::uint32_t>(images[i].size()));
    out.U32(offset);
    offset += static_cast<std::uint32_t>(images[i].size());
  }
  for (const auto& image : images) out.Append(image);
  return out.Take();
}

}  // namespace tavik::bubblegen
