#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <stdexcept>

#include "ui/geometry.hpp"

namespace tavik::ui {

// The drawing primitives a backend gives the compositor: areas are filled and images drawn, and
// Present then shows those areas on the window, whole, as the calls since the last Present left
// them. How is the canvas's own: off the screen first (a memory bitmap, a shared-memory buffer),
// or straight onto the window where the calls allow each pixel to be written once in its last
// colour. The compositor decides what to draw and in which order; a canvas only carries it out.
class Canvas {
 public:
  // What a Present may take for granted about the calls since the last one.
  enum class Calls {
    kAny,       // they may overlap one another and reach beyond the areas presented
    kDisjoint,  // each pixel is painted at most once, and only inside the areas presented
  };

  virtual ~Canvas() = default;
  // Fills `area` off the screen with a colour, 0x00RRGGBB.
  virtual void Fill(const Rect& area, std::uint32_t rgb) = 0;
  // Draws image `image_id` (an index into the runtime's images) with its top-left corner at
  // (x, y), unscaled, touching only the pixels inside `clip`. `clip` lies within the window.
  virtual void Draw(int image_id, int x, int y, const Rect& clip) = 0;
  // Shows these areas, as painted since the last Present, on the window, in one go. A canvas
  // that would have to find out how the calls lie is spared that where they are kDisjoint.
  virtual void Present(std::span<const Rect> areas, Calls calls) = 0;
};

// The image that a Draw names among a canvas's `images`; an id the runtime never gives is an
// error, not a picture of something else.
template <typename Images>
const auto& ImageOf(const Images& images, int image_id) {
  if (image_id < 0 || static_cast<std::size_t>(image_id) >= std::size(images)) {
    throw std::out_of_range("no such image");
  }
  return images[static_cast<std::size_t>(image_id)];
}

}  // namespace tavik::ui
