#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/platform.hpp"
#include "ui/paint/canvas.hpp"
#include "ui/paint/geometry.hpp"

namespace tavik::ui {

inline constexpr int kTwipsPerPixel = 15;

// Twips to whole pixels, at 15 twips per pixel, to the nearest pixel with ties to even.
// The same rule on every backend.
int TwipsToPixels(float twips);

// Twenty opaque sprites on a window of one background colour. It keeps each sprite's place,
// decides what must be repainted when sprites move or the window is exposed, and paints only
// that, back to front, through a Canvas.
class Compositor final : public SpriteSurface {
 public:
  Compositor(int width_px, int height_px, std::uint32_t background_rgb);

  // Creates sprite `index` (0 to 19) showing image `image_id` of the given size in pixels, at a
  // position in twips. Each new sprite goes behind every sprite created before it, so creating
  // them from 19 down to 0 puts the higher index in front.
  void CreateSprite(int index, int image_id, int width_px, int height_px, float left_twips,
                    float top_twips);

  // SpriteSurface: an index outside the created sprites is a SaverError("index out of range").
  void SetTop(int index, float twips) override;
  void SetLeft(int index, float twips) override;

  // Marks an area of the window as needing a repaint (an expose, the first show).
  void Invalidate(const Rect& area);
  void InvalidateAll();

  // Repaints every area that needs it and presents them all with one Present call. Each pixel
  // is painted once, by the frontmost sprite over it or else with the background; the calls
  // never overlap one another, so their order means nothing: all Fills come first, then the
  // Draws. Does nothing when nothing changed. A canvas that places the sprites is given their
  // places instead, in one Place call, when one of them moved or an area needs a repaint.
  void Paint(Canvas& canvas);

  int Width() const;
  int Height() const;
  // Where sprite `index` stands now, in window pixels (may lie partly or wholly outside).
  Rect SpriteRect(int index) const;

 private:
  struct Sprite {
    int index = -1;
    int image_id = 0;
    int left = 0;  // pixels
    int top = 0;
    int width = 0;
    int height = 0;
    // The part of the window where this sprite was last painted (empty until its first paint,
    // or while it stands wholly outside the window).
    Rect painted;
    // Where the sprite stood at the last Place: empty until then.
    Rect placed;
    Rect Bounds() const { return {left, top, left + width, top + height}; }
  };
  Sprite& Find(int index);
  const Sprite& Find(int index) const;
  void AddDirty(const Rect& area);
  // Paint for a canvas that places the sprites.
  void Place(Canvas& canvas);
  // The steps of Paint, in their order.
  void SettleMoves();
  void MergeDirty();
  void SplitDisjoint();
  void PlanFrontToBack();
  // Plans a draw of the sprite at fronts_[front], joined with its pieces that it meets.
  void AddDraw(std::size_t front, Rect clip);

  struct DrawCall {
    int image_id;
    int x;
    int y;
    Rect clip;
    std::ptrdiff_t earlier;  // the sprite's piece planned before this one, or -1
  };

  int width_;
  int height_;
  std::uint32_t background_;
  // Back to front: the stacking order.
  std::vector<Sprite> sprites_;
  // Where each index stands in sprites_, -1 for an index without a sprite.
  std::vector<int> slot_of_index_;
  // What needs a repaint, within the window.
  std::vector<Rect> dirty_;
  // Working space of Paint, kept to spare allocations on every tick: the areas it repaints,
  // disjoint, and how it paints them.
  std::vector<Rect> areas_, added_, uncovered_, spare_, fills_;
  std::vector<DrawCall> draws_;
  std::vector<SpritePlace> places_;
  // The sprites front to back, with their bounds, for the planning of every area.
  struct Front {
    Rect bounds;
    const Sprite* sprite;
    std::ptrdiff_t last_draw;  // the sprite's piece planned last, or -1
  };
  std::vector<Front> fronts_;
};

}  // namespace tavik::ui
