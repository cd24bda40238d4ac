// framebuffer_colours FILE: the colours of an X server's picture as an xwd-format file holds it
// (Xvfb -fbdir writes its screens so), each pixel read through the colormap the file holds,
// which is the one installed: "COUNT #RRGGBB" lines, the most frequent first. What the screen
// shows, and not what a client reads back from a window through the window's own colormap.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// The fields of the header, in their order; all are 32-bit, most significant byte first.
enum Field {
  kHeaderSize,
  kFileVersion,
  kPixmapFormat,
  kPixmapDepth,
  kPixmapWidth,
  kPixmapHeight,
  kXOffset,
  kByteOrder,
  kBitmapUnit,
  kBitmapBitOrder,
  kBitmapPad,
  kBitsPerPixel,
  kBytesPerLine,
  kVisualClass,
  kRedMask,
  kGreenMask,
  kBlueMask,
  kBitsPerRgb,
  kColormapEntries,
  kColourCount,
  kFieldCount = 25,
};
constexpr std::uint32_t kZPixmap = 2;
constexpr std::uint32_t kTrueColor = 4;
constexpr std::uint32_t kDirectColor = 5;
constexpr std::size_t kColourSize = 12;  // pixel 32 bits, red, green, blue 16, flags, pad 8

struct Colour {
  unsigned red = 0, green = 0, blue = 0;  // 16 bits each
};

std::uint32_t BigEndian(const std::string& bytes, std::size_t at, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < size; ++i) {
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

// A channel of a TrueColor or DirectColor pixel: its field and how many values it has.
struct Channel {
  int shift = 0;
  std::uint32_t max = 0;
  explicit Channel(std::uint32_t mask) {
    while (mask != 0 && (mask & 1U) == 0) {
      mask >>= 1;
      ++shift;
    }
    max = mask;
  }
  std::uint32_t Field(std::uint32_t pixel) const { return pixel >> shift & max; }
  unsigned Scaled(std::uint32_t pixel) const { return max == 0 ? 0 : Field(pixel) * 65535U / max; }
};

int Fail(const char* what) {
  std::fprintf(stderr, "framebuffer_colours: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return Fail("usage: framebuffer_colours FILE");
  std::ifstream in(argv[1], std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (file.size() < kFieldCount * 4) return Fail("no xwd header");
  std::uint32_t h[kFieldCount];
  for (std::size_t i = 0; i < kFieldCount; ++i) h[i] = BigEndian(file, i * 4, 4);
  if (h[kFileVersion] != 7 || h[kPixmapFormat] != kZPixmap) return Fail("not a ZPixmap xwd file");
  const std::uint32_t bpp = h[kBitsPerPixel];
  if (bpp != 8 && bpp != 16 && bpp != 32) return Fail("pixels of a size this reader does not know");

  std::size_t at = h[kHeaderSize];
  std::map<std::uint32_t, Colour> colormap;
  for (std::uint32_t i = 0; i < h[kColourCount]; ++i, at += kColourSize) {
    if (at + kColourSize > file.size()) return Fail("the colormap is cut short");
    colormap[BigEndian(file, at, 4)] = {BigEndian(file, at + 4, 2), BigEndian(file, at + 6, 2),
                                        BigEndian(file, at + 8, 2)};
  }
  const std::size_t width = h[kPixmapWidth];
  const std::size_t height = h[kPixmapHeight];
  const std::size_t bytes_per_line = h[kBytesPerLine];
  if (at + bytes_per_line * height > file.size()) return Fail("the picture is cut short");

  std::map<std::uint32_t, long> pixels;
  const std::size_t bytes = bpp / 8;
  const bool lsb_first = h[kByteOrder] == 0;
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      const std::size_t p = at + y * bytes_per_line + x * bytes;
      std::uint32_t value = 0;
      for (std::size_t b = 0; b < bytes; ++b) {
        const auto byte = static_cast<std::uint32_t>(static_cast<unsigned char>(file[p + b]));
        value |= byte << 8 * (lsb_first ? b : bytes - 1 - b);
      }
      ++pixels[value];
    }
  }

  const Channel red(h[kRedMask]), green(h[kGreenMask]), blue(h[kBlueMask]);
  const auto entry = [&](std::uint32_t pixel) {
    const auto found = colormap.find(pixel);
    return found == colormap.end() ? Colour{} : found->second;
  };
  std::map<std::uint32_t, long> counts;
  for (const auto& [pixel, count] : pixels) {
    Colour c;
    if (h[kVisualClass] == kTrueColor) {
      c = {red.Scaled(pixel), green.Scaled(pixel), blue.Scaled(pixel)};
    } else if (h[kVisualClass] == kDirectColor) {
      // Each channel's field is an index of its own into the colormap.
      c = {entry(red.Field(pixel)).red, entry(green.Field(pixel)).green,
           entry(blue.Field(pixel)).blue};
    } else {
      c = entry(pixel);
    }
    counts[(c.red >> 8) << 16 | (c.green >> 8) << 8 | c.blue >> 8] += count;
  }
  std::vector<std::pair<long, std::uint32_t>> by_count;
  for (const auto& [rgb, count] : counts) by_count.emplace_back(count, rgb);
  std::sort(by_count.rbegin(), by_count.rend());
  for (const auto& [count, rgb] : by_count) std::printf("%ld #%06X\n", count, rgb);
  return 0;
}
