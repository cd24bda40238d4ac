/*
 * Builds the window's opening scene by pairing the design table's entries with their images and
 * handing them to the compositor.
 */
#include "ui/runtime/designed_window.hpp"

#include <cstddef>

#include "ui/runtime/design.hpp"
#include "ui/paint/sprite_images.hpp"

namespace tavik::ui {

void PlaceDesignedSprites(Compositor& sprites) {
  const auto& images = SpriteImages();
  // Signed, because the loop ends by stepping to -1, which an unsigned index could not reach.
  for (int index = static_cast<int>(kDesignedSprites.size()) - 1; index >= 0; --index) {
    const DesignedSprite& design = kDesignedSprites[static_cast<std::size_t>(index)];
    const assets::Image& image = images[static_cast<std::size_t>(design.image_id)];
    sprites.CreateSprite(index, design.image_id, image.width, image.height,
                         static_cast<float>(design.left_twips),
                         static_cast<float>(design.top_twips));
  }
}

}  // namespace tavik::ui
