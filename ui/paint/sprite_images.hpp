#pragma once

#include <array>

#include "assets/bitmap_reader.hpp"

namespace tavik::ui {

// The images the sprites show, by image id: kLargeBubble and kSmallBubble (design.hpp).
// Decoded once from the bitmaps built into the program; a backend uploads them to its canvas.
const std::array<assets::Image, 2>& SpriteImages();

}  // namespace tavik::ui
