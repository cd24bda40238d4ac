#include "ui/x11/screen_colours.hpp"

#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

#include "ui/design.hpp"
#include "ui/sprite_images.hpp"

namespace tavik::ui::x11 {

namespace {

struct FreeVisualInfo {
  void operator()(XVisualInfo* info) const { XFree(info); }
};

// The TrueColor visual to draw with: the default one if it is, else the deepest of the screen's,
// but one with room for alpha (depth 32) only when there is nothing else, since what such a
// window's alpha means is up to a compositing manager.
const XVisualInfo* BestTrueColour(std::span<const XVisualInfo> visuals, const Visual* fallback) {
  const XVisualInfo* best = nullptr;
  for (const XVisualInfo& info : visuals) {
    if (info.visual == fallback) return &info;
    const auto rank = [](const XVisualInfo& v) { return v.depth == 32 ? 0 : v.depth; };
    if (best == nullptr || rank(info) > rank(*best)) best = &info;
  }
  return best;
}

// The colours the saver draws: the navy ground and those of the bubble images.
std::vector<std::uint32_t> SaverPalette() {
  std::vector<std::uint32_t> palette{kNavy};
  for (const assets::Image& image : SpriteImages()) {
    for (const std::uint32_t rgb : image.pixels) {
      if (std::find(palette.begin(), palette.end(), rgb) == palette.end()) palette.push_back(rgb);
    }
  }
  return palette;
}

XColor ColourOf(std::uint32_t rgb) {
  XColor colour{};
  colour.red = static_cast<unsigned short>((rgb >> 16 & 0xFFU) * 257);
  colour.green = static_cast<unsigned short>((rgb >> 8 & 0xFFU) * 257);
  colour.blue = static_cast<unsigned short>((rgb & 0xFFU) * 257);
  colour.flags = DoRed | DoGreen | DoBlue;
  return colour;
}

}  // namespace

TrueColour::TrueColour(const Visual& visual)
    : red_(Of(visual.red_mask)), green_(Of(visual.green_mask)), blue_(Of(visual.blue_mask)) {}

TrueColour::Channel TrueColour::Of(unsigned long mask) {
  Channel c;
  c.mask = mask;
  while (mask != 0 && (mask & 1UL) == 0) {
    mask >>= 1;
    ++c.shift;
  }
  c.max = mask;
  return c;
}

unsigned long TrueColour::Pixel(std::uint32_t rgb) const {
  const auto scale = [](std::uint32_t value, const Channel& c) {
    return (((value & 0xFFU) * c.max + 127) / 255) << c.shift & c.mask;
  };
  return scale(rgb >> 16, red_) | scale(rgb >> 8, green_) | scale(rgb, blue_);
}

ScreenColours::ScreenColours(Display* display, int screen, Choice choice)
    : display_(display),
      visual_(DefaultVisual(display, screen)),
      depth_(DefaultDepth(display, screen)),
      colormap_(DefaultColormap(display, screen)) {
  if (choice == Choice::kTrueColourFirst && visual_->c_class != TrueColor &&
      !DefaultHoldsPalette()) {
    XVisualInfo want{};
    want.screen = screen;
    want.c_class = TrueColor;
    int count = 0;
    const std::unique_ptr<XVisualInfo, FreeVisualInfo> list(
        XGetVisualInfo(display_, VisualScreenMask | VisualClassMask, &want, &count));
    const XVisualInfo* best =
        list ? BestTrueColour({list.get(), static_cast<std::size_t>(count)}, visual_) : nullptr;
    if (best != nullptr && best->visual != visual_) {
      visual_ = best->visual;
      depth_ = best->depth;
      own_colormap_ = OwnedColormap(
          display_, XCreateColormap(display_, RootWindow(display_, screen), visual_, AllocNone));
      colormap_ = own_colormap_.Get();
    }
  }
  if (visual_->c_class == TrueColor) true_colour_.emplace(*visual_);
}

ScreenColours::~ScreenColours() {
  for (auto& [rgb, pixel] : allocated_) XFreeColors(display_, colormap_, &pixel, 1, 0);
}

unsigned long ScreenColours::Pixel(std::uint32_t rgb) {
  if (true_colour_) return true_colour_->Pixel(rgb);
  for (const auto& [known, pixel] : allocated_) {
    if (known == rgb) return pixel;
  }
  XColor colour = ColourOf(rgb);
  if (XAllocColor(display_, colormap_, &colour) == 0) {
    char name[8];
    std::snprintf(name, sizeof name, "#%06X", rgb & 0xFFFFFFU);
    throw std::runtime_error(std::string("cannot allocate the colour ") + name +
                             " in the X display's colormap");
  }
  allocated_.emplace_back(rgb, colour.pixel);
  return colour.pixel;
}

bool ScreenColours::DefaultHoldsPalette() {
  for (const std::uint32_t rgb : SaverPalette()) {
    XColor colour = ColourOf(rgb);
    const XColor wanted = colour;
    if (XAllocColor(display_, colormap_, &colour) == 0) return false;
    allocated_.emplace_back(rgb, colour.pixel);
    if (colour.red >> 8 != wanted.red >> 8 || colour.green >> 8 != wanted.green >> 8 ||
        colour.blue >> 8 != wanted.blue >> 8) {
      for (auto& [known, pixel] : allocated_) XFreeColors(display_, colormap_, &pixel, 1, 0);
      allocated_.clear();
      return false;
    }
  }
  return true;
}

}  // namespace tavik::ui::x11
