#include "ui/paint/compositor.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/rounding.hpp"
#include "core/saver_error.hpp"

namespace tavik::ui {

namespace {

// Far enough off the window to show nothing, near enough that adding a sprite's size to it
// cannot overflow an int.
constexpr double kFarAway = 1 << 28;

}  // namespace

int TwipsToPixels(float twips) {
  if (std::isnan(twips)) throw SaverError("invalid property value");
  // float -> double is exact, and so is the quotient's tie: a value halfway between two pixels
  // is k * 15 + 7.5 twips, which the division turns into exactly k + 0.5.
  const double pixels = static_cast<double>(twips) / kTwipsPerPixel;
  if (pixels >= kFarAway) return static_cast<int>(kFarAway);
  if (pixels <= -kFarAway) return -static_cast<int>(kFarAway);
  return static_cast<int>(NearestEven(pixels));
}

Compositor::Compositor(int width_px, int height_px, std::uint32_t background_rgb)
    : width_(std::max(width_px, 0)), height_(std::max(height_px, 0)), background_(background_rgb) {}

void Compositor::CreateSprite(int index, int image_id, int width_px, int height_px,
                              float left_twips, float top_twips) {
  if (index < 0 || index >= (1 << 16)) throw SaverError("index out of range");
  if (index < static_cast<int>(slot_of_index_.size()) && slot_of_index_[index] >= 0) {
    throw std::logic_error("sprite created twice");
  }
  Sprite sprite;
  sprite.index = index;
  sprite.image_id = image_id;
  sprite.width = std::max(width_px, 0);
  sprite.height = std::max(height_px, 0);
  sprite.left = TwipsToPixels(left_twips);
  sprite.top = TwipsToPixels(top_twips);
  // Behind everything created so far: first in painting order.
  sprites_.insert(sprites_.begin(), sprite);
  if (index >= static_cast<int>(slot_of_index_.size())) slot_of_index_.resize(index + 1, -1);
  for (std::size_t slot = 0; slot < sprites_.size(); ++slot) {
    slot_of_index_[sprites_[slot].index] = static_cast<int>(slot);
  }
}

Compositor::Sprite& Compositor::Find(int index) {
  if (index < 0 || index >= static_cast<int>(slot_of_index_.size()) ||
      slot_of_index_[index] < 0) {
    throw SaverError("index out of range");
  }
  return sprites_[slot_of_index_[index]];
}

const Compositor::Sprite& Compositor::Find(int index) const {
  return const_cast<Compositor*>(this)->Find(index);
}

void Compositor::SetTop(int index, float twips) { Find(index).top = TwipsToPixels(twips); }

void Compositor::SetLeft(int index, float twips) { Find(index).left = TwipsToPixels(twips); }

void Compositor::AddDirty(const Rect& area) {
  const Rect clipped = Intersect(area, {0, 0, width_, height_});
  if (!clipped.Empty()) dirty_.push_back(clipped);
}

void Compositor::Invalidate(const Rect& area) { AddDirty(area); }

void Compositor::InvalidateAll() { AddDirty({0, 0, width_, height_}); }

void Compositor::Paint(Canvas& canvas) {
  if (canvas.PlacesSprites()) {
    Place(canvas);
    return;
  }
  SettleMoves();
  if (dirty_.empty()) return;
  MergeDirty();
  SplitDisjoint();
  PlanFrontToBack();
  // Nothing painted overlaps anything else painted, so the order is free: the ground first,
  // all of it, which lets a canvas send the fills of a tick together.
  for (const Rect& fill : fills_) canvas.Fill(fill, background_);
  for (const DrawCall& draw : draws_) canvas.Draw(draw.image_id, draw.x, draw.y, draw.clip);
  canvas.Present(areas_, Canvas::Calls::kDisjoint);

  const Rect window{0, 0, width_, height_};
  for (Sprite& sprite : sprites_) sprite.painted = Intersect(sprite.Bounds(), window);
  dirty_.clear();
}

void Compositor::Place(Canvas& canvas) {
  const Rect window{0, 0, width_, height_};
  // The part shown can stay while the image moves under it (a sprite wider than the window),
  // so a move is told by the whole bounds.
  const bool moved = std::any_of(sprites_.begin(), sprites_.end(), [](const Sprite& sprite) {
    return sprite.Bounds() != sprite.placed;
  });
  if (!moved && dirty_.empty()) return;
  places_.clear();
  for (Sprite& sprite : sprites_) {
    places_.push_back({sprite.image_id, sprite.Bounds(), Intersect(sprite.Bounds(), window)});
    sprite.placed = sprite.Bounds();
    sprite.painted = places_.back().shown;
  }
  canvas.Place(places_);
  dirty_.clear();
}

// A sprite's move is settled here rather than in SetTop and SetLeft, so that the two calls of
// one tick cost one area, and a sprite moved and moved back costs nothing.
void Compositor::SettleMoves() {
  const Rect window{0, 0, width_, height_};
  for (const Sprite& sprite : sprites_) {
    const Rect now = Intersect(sprite.Bounds(), window);
    if (now == sprite.painted) continue;
    if (sprite.painted.Empty() || now.Empty() || !Intersect(sprite.painted, now).Empty()) {
      AddDirty(Bound(sprite.painted, now));
    } else {
      // A jump (re-entry at the bottom, say): two small areas rather than the strip between.
      AddDirty(sprite.painted);
      AddDirty(now);
    }
  }
}

// Overlapping areas become one where their bound costs no more than the two apart, which keeps
// a cluster of sprites from being cut into many small areas, each a call or a request of its
// own on every canvas.
// The pairs are merged in order, the first mergeable pair each time, as a scan from the start
// after every merge would find them; but such a scan would test again the many pairs that a
// merge leaves as they were. After a merge only the grown area can have a new partner, and
// every pair wholly before `next` is known not to merge.
void Compositor::MergeDirty() {
  const auto mergeable = [this](std::size_t a, std::size_t b) {
    const Rect& p = dirty_[a];
    const Rect& q = dirty_[b];
    // With a gap between them, their bound holds the gap as well: never worth it. Most pairs
    // end here, without the products.
    if (p.right < q.left || q.right < p.left || p.bottom < q.top || q.bottom < p.top) return false;
    return BoundCostsNoMore(p, q);
  };
  // Merges `drop` into `keep` (the lower index) and says which area grew.
  const auto merge = [this](std::size_t keep, std::size_t drop, std::size_t& next) {
    dirty_[keep] = Bound(dirty_[keep], dirty_[drop]);
    dirty_.erase(dirty_.begin() + static_cast<std::ptrdiff_t>(drop));
    if (drop < next) --next;
    return keep;
  };
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t next = 0;
  std::size_t grown = kNone;
  while (true) {
    if (grown != kNone) {
      const std::size_t g = grown;
      grown = kNone;
      for (std::size_t a = 0; a < g && grown == kNone; ++a) {
        if (mergeable(a, g)) grown = merge(a, g, next);
      }
      for (std::size_t b = g + 1; b < dirty_.size() && grown == kNone; ++b) {
        if (mergeable(g, b)) grown = merge(g, b, next);
      }
      if (grown == kNone) next = std::max(next, g + 1);
      continue;
    }
    if (next >= dirty_.size()) return;
    for (std::size_t b = next + 1; b < dirty_.size() && grown == kNone; ++b) {
      if (mergeable(next, b)) grown = merge(next, b, next);
    }
    if (grown == kNone) ++next;
  }
}

// What is left may still overlap; each area keeps only what no earlier one holds, so that no
// pixel is painted or presented twice.
void Compositor::SplitDisjoint() {
  areas_.clear();
  for (const Rect& area : dirty_) {
    added_.assign(1, area);
    for (const Rect& earlier : areas_) {
      if (Overlap(area, earlier)) Subtract(added_, earlier, spare_);
    }
    areas_.insert(areas_.end(), added_.begin(), added_.end());
  }
}

// Each pixel is painted once, by what shows there: the images are opaque, so of the sprites
// over a pixel only the frontmost is drawn, and the ground is filled only where no sprite
// stands. Going from the front back, each sprite takes its share of what is still uncovered.
void Compositor::PlanFrontToBack() {
  fills_.clear();
  draws_.clear();
  fronts_.clear();
  for (auto sprite = sprites_.rbegin(); sprite != sprites_.rend(); ++sprite) {
    fronts_.push_back({sprite->Bounds(), &*sprite, -1});
  }
  for (const Rect& area : areas_) {
    uncovered_.assign(1, area);
    for (std::size_t front = 0; front < fronts_.size() && !uncovered_.empty(); ++front) {
      const Rect& bounds = fronts_[front].bounds;
      if (!Overlap(bounds, area)) continue;
      for (const Rect& part : uncovered_) {
        const Rect clip = Intersect(bounds, part);
        if (!clip.Empty()) AddDraw(front, clip);
      }
      Subtract(uncovered_, bounds, spare_);
    }
    fills_.insert(fills_.end(), uncovered_.begin(), uncovered_.end());
  }
  std::erase_if(draws_, [](const DrawCall& draw) { return draw.clip.Empty(); });
}

// The areas' edges and the sprites in front cut a sprite's share into pieces, and some of them
// meet along a whole side: those are drawn as one, each draw being a request of its own on a
// canvas that draws through the display server. A piece taken into another is left empty, and
// the empty ones go once the plan is made.
void Compositor::AddDraw(std::size_t front, Rect clip) {
  for (bool joined = true; joined;) {
    joined = false;  // the piece that has grown may meet another of the sprite's now
    for (std::ptrdiff_t i = fronts_[front].last_draw; i >= 0;) {
      DrawCall& piece = draws_[static_cast<std::size_t>(i)];
      i = piece.earlier;
      if (piece.clip.Empty() || !SideBySide(piece.clip, clip)) continue;
      clip = Bound(piece.clip, clip);
      piece.clip = {};
      joined = true;
    }
  }
  const Sprite& sprite = *fronts_[front].sprite;
  draws_.push_back({sprite.image_id, sprite.left, sprite.top, clip, fronts_[front].last_draw});
  fronts_[front].last_draw = static_cast<std::ptrdiff_t>(draws_.size() - 1);
}

int Compositor::Width() const { return width_; }

int Compositor::Height() const { return height_; }

Rect Compositor::SpriteRect(int index) const { return Find(index).Bounds(); }

}  // namespace tavik::ui
