#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <stdexcept>

#include "ui/paint/geometry.hpp"

namespace tavik::ui {

// Where one sprite stands, for a canvas whose display server composes the sprites itself.
struct SpritePlace {
  int image_id = 0;
  Rect bounds;  // the whole image, in window pixels
  Rect shown;   // the part of it inside the window: empty where none of it is
  friend constexpr bool operator==(const SpritePlace&, const SpritePlace&) = default;
};

// The drawing primitives a backend gives the compositor: areas are filled and images drawn, and
// Present then shows those areas on the window, whole, as the calls since the last Present left
// them. How is the canvas's own: off the screen first (a memory bitmap, a shared-memory buffer),
// or straight onto the window where the calls allow each pixel to be written once in its last
// colour. The compositor decides what to draw and in which order; a canvas only carries it out.
//
// A canvas may instead place the sprites: where the display server can show each image at its
// exact pixel over a ground the canvas showed once (a Wayland subsurface per sprite at scale
// 1), the server composes them, and the compositor tells such a canvas only where each sprite
// stands. Its every paint is then one Place call, never a Fill, Draw or Present.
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

  // Whether this canvas places the sprites rather than paints them.
  virtual bool PlacesSprites() const { return false; }
  // Every sprite, back to front (the later in front), whenever one of them stands elsewhere
  // than at the last Place, or the window is to be shown again (the first show, an expose).
  virtual void Place(std::span<const SpritePlace> back_to_front) {
    static_cast<void>(back_to_front);
  }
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
