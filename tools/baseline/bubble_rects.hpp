#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/frm_tavik.hpp"
#include "core/platform.hpp"
#include "core/saver_random.hpp"
#include "core/standard_sine.hpp"
#include "ui/paint/compositor.hpp"
#include "ui/paint/geometry.hpp"
#include "ui/paint/sprite_images.hpp"
#include "ui/runtime/design.hpp"

// The motion of wayland-baseline: plain rectangles of the bubbles' sizes at exactly the places
// where tavik's bubbles stand, tick by tick, moved by tavik's own form and its own random source
// and sine. A compositor that repaints the bound of a damage of many rectangles (wlroots does,
// past 20) copies that bound's rows, and this machine copies rows that leave a gap of 128 to 296
// pixels at two thirds the speed of rows that leave none (tools/measure-row-copy.sh): a
// reference whose areas only add up to as many pixels as tavik's would be measured against
// another cost. These are tavik's areas themselves.
namespace tavik::baseline {

using ui::Rect;

class BubbleRects final : SpriteSurface, ScreenMetrics, PointerCounter, WindowHost {
 public:
  static constexpr int kCount = static_cast<int>(ui::kDesignedSprites.size());

  BubbleRects(int width, int height)
      : width_(width),
        height_(height),
        form_(Platform{*this, random_, sine_, *this, *this, *this}) {
    for (int i = 0; i < kCount; ++i) {
      const ui::DesignedSprite& designed = ui::kDesignedSprites[Slot(i)];
      const auto& image = ui::SpriteImages()[static_cast<std::size_t>(designed.image_id)];
      size_[Slot(i)] = {image.width, image.height};
      SetLeft(i, static_cast<float>(designed.left_twips));
      SetTop(i, static_cast<float>(designed.top_twips));
    }
    form_.Form_Load();
  }

  // Where bubble `i` stands now, as tavik draws it.
  Rect Place(int i) const {
    const Corner& at = at_[Slot(i)];
    const Size& size = size_[Slot(i)];
    return {at.left, at.top, at.left + size.width, at.top + size.height};
  }

  // One tick of tavik's timer.
  void Rise() { form_.Timer1_Timer(); }

 private:
  struct Corner {
    int left = 0;
    int top = 0;
  };
  struct Size {
    int width = 0;
    int height = 0;
  };
  static std::size_t Slot(int i) { return static_cast<std::size_t>(i); }

  void SetTop(int index, float twips) override { at_[Slot(index)].top = ui::TwipsToPixels(twips); }
  void SetLeft(int index, float twips) override {
    at_[Slot(index)].left = ui::TwipsToPixels(twips);
  }
  float HeightTwips() override { return static_cast<float>(height_) * ui::kTwipsPerPixel; }
  float WidthTwips() override { return static_cast<float>(width_) * ui::kTwipsPerPixel; }
  // The pointer and the window's end are no part of the reference's work.
  std::int32_t ShowCursor(std::int32_t show) override { return counter_ += show != 0 ? 1 : -1; }
  void Unload() override {}

  int width_;
  int height_;
  std::int32_t counter_ = 0;
  SaverRandom random_;
  StandardSine sine_;
  frmTavik form_;
  std::array<Corner, kCount> at_{};
  std::array<Size, kCount> size_{};
};

// The areas that a bubble's move from `before` to `now` changes, as tavik's compositor takes
// them: one, their bound, where the two places overlap, else both.
template <typename Add>
void AddMoved(const Rect& before, const Rect& now, Add add) {
  if (ui::Overlap(before, now)) {
    add(ui::Bound(before, now));
  } else {
    add(before);
    add(now);
  }
}

}  // namespace tavik::baseline
