#include "ui/compositor.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/saver_error.hpp"

namespace tavik::ui {

namespace {

// Far enough off the window to show nothing, near enough that adding a sprite's size to it
// cannot overflow an int.
constexpr double kFarAway = 1 << 28;

long long Area(const Rect& r) {
  return r.Empty() ? 0 : static_cast<long long>(r.Width()) * r.Height();
}

}  // namespace

int TwipsToPixels(float twips) {
  if (std::isnan(twips)) throw SaverError("invalid property value");
  // float -> double is exact, and so is the quotient's tie: a value halfway between two pixels
  // is k * 15 + 7.5 twips, which the division turns into exactly k + 0.5.
  const double pixels = static_cast<double>(twips) / kTwipsPerPixel;
  if (pixels >= kFarAway) return static_cast<int>(kFarAway);
  if (pixels <= -kFarAway) return -static_cast<int>(kFarAway);
  double whole = std::floor(pixels);
  const double fraction = pixels - whole;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
  return static_cast<int>(whole);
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
  const Rect window{0, 0, width_, height_};
  // A sprite's move is settled here rather than in SetTop and SetLeft, so that the two calls
  // of one tick cost one area, and a sprite moved and moved back costs nothing.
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
  if (dirty_.empty()) return;

  // Overlapping areas become one where their bound costs no more than the two apart, which
  // keeps a cluster of sprites from being painted once per member.
  for (bool merged = true; merged;) {
    merged = false;
    for (std::size_t i = 0; i < dirty_.size() && !merged; ++i) {
      for (std::size_t j = i + 1; j < dirty_.size(); ++j) {
        const Rect both = Bound(dirty_[i], dirty_[j]);
        if (Area(both) <= Area(dirty_[i]) + Area(dirty_[j])) {
          dirty_[i] = both;
          dirty_.erase(dirty_.begin() + static_cast<std::ptrdiff_t>(j));
          merged = true;
          break;
        }
      }
    }
  }

  for (const Rect& area : dirty_) {
    canvas.Fill(area, background_);
    for (const Sprite& sprite : sprites_) {
      const Rect clip = Intersect(sprite.Bounds(), area);
      if (!clip.Empty()) canvas.Draw(sprite.image_id, sprite.left, sprite.top, clip);
    }
  }
  canvas.Present(dirty_);

  for (Sprite& sprite : sprites_) sprite.painted = Intersect(sprite.Bounds(), window);
  dirty_.clear();
}

int Compositor::Width() const { return width_; }

int Compositor::Height() const { return height_; }

Rect Compositor::SpriteRect(int index) const { return Find(index).Bounds(); }

}  // namespace tavik::ui
