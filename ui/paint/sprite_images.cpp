/*
 * Decodes both bitmaps during the first call, through a function-local static, and returns that
 * same array afterwards.
 */
#include "ui/paint/sprite_images.hpp"

#include "assets/embedded.hpp"

namespace tavik::ui {

const std::array<assets::Image, 2>& SpriteImages() {
  static const std::array<assets::Image, 2> images{
      assets::ReadBitmap(assets::Bubble100Bitmap()),
      assets::ReadBitmap(assets::Bubble70Bitmap()),
  };
  return images;
}

}  // namespace tavik::ui
