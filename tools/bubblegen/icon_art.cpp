#include "tools/bubblegen/icon_art.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "tools/bubblegen/byte_writer.hpp"
#include "tools/bubblegen/palette.hpp"

namespace tavik::bubblegen {
namespace {

// The window, in pixels of the 32 x 32 picture: a rectangle turned anticlockwise about its
// centre, with its shadow offset down and to the right.
struct Design {
  double centre_x;
  double centre_y;
  double width;
  double height;
  double title_height;
  double shadow;
  double degrees;
};

constexpr Design kDesign32{15.0, 15.0, 24.0, 18.0, 5.0, 2.5, 15.0};
constexpr Design kDesign16{7.5, 7.5, 12.5, 9.5, 3.0, 1.5, 15.0};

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
  const double angle = d.degrees * std::acos(-1.0) / 180.0;
  const double cos_a = std::cos(angle);
  const double sin_a = std::sin(angle);
  // Window-local coordinates of a point: u from the left edge, v down from the top edge.
  auto local = [&](double x, double y, double& u, double& v) {
    const double dx = x - d.centre_x;
    const double dy = y - d.centre_y;
    u = dx * cos_a - dy * sin_a + d.width / 2;
    v = dx * sin_a + dy * cos_a + d.height / 2;
  };
  auto inside = [&](double u, double v) { return u >= 0 && u <= d.width && v >= 0 && v <= d.height; };

  std::vector<IconColour> picture(static_cast<std::size_t>(size * size), IconColour::kClear);
  for (int row = 0; row < size; ++row) {
    for (int col = 0; col < size; ++col) {
      const double x = col + 0.5;
      const double y = row + 0.5;
      double u = 0;
      double v = 0;
      local(x, y, u, v);
      IconColour colour = IconColour::kClear;
      if (inside(u, v)) {
        const double edge = std::min({u, d.width - u, v, d.height - v});
        if (edge < 1.0 || std::abs(v - d.title_height) < 0.5) {
          colour = IconColour::kBlack;
        } else if (v < d.title_height) {
          colour = IconColour::kCyan;
        } else {
          colour = IconColour::kWhite;
        }
      } else {
        local(x - d.shadow, y - d.shadow, u, v);
        if (inside(u, v)) colour = IconColour::kGrey;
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
