#include "ui/x11/screen_colours.hpp"

#include <X11/Xutil.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <tuple>

#include "ui/runtime/design.hpp"
#include "ui/paint/sprite_images.hpp"

namespace tavik::ui::x11 {

namespace {

struct FreeVisualInfo {
  void operator()(XVisualInfo* info) const { XFree(info); }
};

// The best of the TrueColor visuals that `fits` admits: the most bits a channel first, then the
// deepest, but one deeper than the screen (32 bits, with room for alpha) only when there is
// nothing else: what such a window shows is blended into the screen's depth by a compositing
// manager, and without one the server shows it in the screen's pixels.
template <typename Fits>
const XVisualInfo* BestTrueColour(std::span<const XVisualInfo> visuals, int screen_depth,
                                  Fits fits) {
  const XVisualInfo* best = nullptr;
  const auto rank = [&](const XVisualInfo& v) {
    return std::tuple(v.depth <= screen_depth, TrueColour(*v.visual).Bits(), v.depth);
  };
  for (const XVisualInfo& info : visuals) {
    if (info.c_class != TrueColor || !fits(info)) continue;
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

bool TrueColour::Exact(std::uint32_t rgb) const {
  const unsigned long pixel = Pixel(rgb);
  // The value of the field read back as 16 bits, then 8, as a server and a reader of its
  // picture do.
  const auto shown = [&](const Channel& c) {
    if (c.max == 0) return 0UL;
    return ((pixel & c.mask) >> c.shift) * 65535 / c.max >> 8;
  };
  return shown(red_) == (rgb >> 16 & 0xFFU) && shown(green_) == (rgb >> 8 & 0xFFU) &&
         shown(blue_) == (rgb & 0xFFU);
}

int TrueColour::Bits() const {
  return std::min({std::popcount(red_.max), std::popcount(green_.max), std::popcount(blue_.max)});
}

ScreenColours::ScreenColours(Display* display, int screen, Choice choice)
    : display_(display),
      visual_(DefaultVisual(display, screen)),
      depth_(DefaultDepth(display, screen)),
      colormap_(DefaultColormap(display, screen)) {
  if (choice == Choice::kTruest) ChooseTruest(screen);
  if (visual_->c_class == TrueColor) true_colour_.emplace(*visual_);
}

void ScreenColours::ChooseTruest(int screen) {
  const std::vector<std::uint32_t> palette = SaverPalette();
  Visual* const default_visual = visual_;
  const int screen_depth = depth_;
  const auto exact = [&](const Visual& visual, int depth) {
    if (visual.c_class != TrueColor || depth > screen_depth) return false;
    const TrueColour channels(visual);
    return std::all_of(palette.begin(), palette.end(),
                       [&](std::uint32_t rgb) { return channels.Exact(rgb); });
  };
  if (exact(*visual_, depth_)) return;
  if (visual_->c_class != TrueColor && visual_->c_class != DirectColor && Holds(palette)) return;

  XVisualInfo want{};
  want.screen = screen;
  int count = 0;
  const std::unique_ptr<XVisualInfo, FreeVisualInfo> list(
      XGetVisualInfo(display_, VisualScreenMask, &want, &count));
  const std::span<const XVisualInfo> visuals(list.get(),
                                             list ? static_cast<std::size_t>(count) : 0);
  const Window root = RootWindow(display_, screen);

  const XVisualInfo* best = BestTrueColour(visuals, screen_depth, [&](const XVisualInfo& info) {
    return exact(*info.visual, info.depth);
  });
  if (best != nullptr) {
    UseOwn(*best, root);
    return;
  }
  for (const XVisualInfo& info : visuals) {
    if (info.c_class != PseudoColor || info.colormap_size < static_cast<int>(palette.size())) {
      continue;
    }
    UseOwn(info, root);
    // A colormap of its own has every cell free; a server may still give only nearer colours.
    if (Holds(palette)) return;
  }

  // Nothing shows them exactly: the TrueColor visual that comes nearest, unless the default one
  // comes as near; else the nearest colours of the default colormap.
  visual_ = default_visual;
  depth_ = screen_depth;
  colormap_ = DefaultColormap(display_, screen);
  own_colormap_.Reset();
  const XVisualInfo* nearest =
      BestTrueColour(visuals, screen_depth, [](const XVisualInfo&) { return true; });
  if (nearest == nullptr || nearest->visual == visual_) return;
  if (visual_->c_class == TrueColor &&
      TrueColour(*visual_).Bits() >= TrueColour(*nearest->visual).Bits()) {
    return;
  }
  UseOwn(*nearest, root);
}

void ScreenColours::UseOwn(const XVisualInfo& info, Window root) {
  visual_ = info.visual;
  depth_ = info.depth;
  own_colormap_ = OwnedColormap(display_, XCreateColormap(display_, root, visual_, AllocNone));
  colormap_ = own_colormap_.Get();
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

bool ScreenColours::Holds(const std::vector<std::uint32_t>& palette) {
  for (const std::uint32_t rgb : palette) {
    XColor colour = ColourOf(rgb);
    const XColor wanted = colour;
    const bool allocated = XAllocColor(display_, colormap_, &colour) != 0;
    if (allocated) allocated_.emplace_back(rgb, colour.pixel);
    if (!allocated || colour.red >> 8 != wanted.red >> 8 ||
        colour.green >> 8 != wanted.green >> 8 || colour.blue >> 8 != wanted.blue >> 8) {
      for (auto& [known, pixel] : allocated_) XFreeColors(display_, colormap_, &pixel, 1, 0);
      allocated_.clear();
      return false;
    }
  }
  return true;
}

}  // namespace tavik::ui::x11
