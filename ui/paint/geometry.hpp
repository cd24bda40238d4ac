#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

namespace tavik::ui {

// A rectangle in window pixels, half-open: it covers left <= x < right and top <= y < bottom.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  constexpr int Width() const { return right - left; }
  constexpr int Height() const { return bottom - top; }
  constexpr bool Empty() const { return right <= left || bottom <= top; }
  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

constexpr Rect Intersect(const Rect& a, const Rect& b) {
  Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  return r.Empty() ? Rect{} : r;
}

// Whether the two share a pixel. Without a branch for each edge (& rather than &&): callers ask
// it of many pairs in a row, where one answer says nothing about the next.
constexpr bool Overlap(const Rect& a, const Rect& b) {
  return static_cast<bool>(static_cast<int>(std::max(a.left, b.left) < std::min(a.right, b.right)) &
                           static_cast<int>(std::max(a.top, b.top) < std::min(a.bottom, b.bottom)));
}

constexpr bool Contains(const Rect& outer, const Rect& inner) {
  return Intersect(outer, inner) == inner;
}

// The smallest rectangle holding both; an empty rectangle adds nothing.
constexpr Rect Bound(const Rect& a, const Rect& b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

// Whether pixel (x, y) lies in it.
constexpr bool Holds(const Rect& r, int x, int y) { return Contains(r, Rect{x, y, x + 1, y + 1}); }

// How many pixels it holds; none where it is empty.
constexpr long long Area(const Rect& r) {
  return r.Empty() ? 0 : static_cast<long long>(r.Width()) * r.Height();
}

// Whether the bound of the two holds no more pixels than the two apart: one area for both then
// costs no pixels more than two areas, and one area less.
constexpr bool BoundCostsNoMore(const Rect& a, const Rect& b) {
  return Area(Bound(a, b)) <= Area(a) + Area(b);
}

// Whether the two lie side by side along the whole of a side, so that together they are exactly
// their bound.
constexpr bool SideBySide(const Rect& a, const Rect& b) {
  return (a.left == b.left && a.right == b.right && (a.bottom == b.top || b.bottom == a.top)) ||
         (a.top == b.top && a.bottom == b.bottom && (a.right == b.left || b.right == a.left));
}

// Appends the parts of `a` outside `b`: at most four pieces, the bands above and below `b` as
// wide as `a`, and between them the parts left and right of `b`.
inline void AppendDifference(const Rect& a, const Rect& b, std::vector<Rect>& out) {
  const Rect overlap = Intersect(a, b);
  if (overlap.Empty()) {
    if (!a.Empty()) out.push_back(a);
    return;
  }
  if (a.top < overlap.top) out.push_back({a.left, a.top, a.right, overlap.top});
  if (a.left < overlap.left) out.push_back({a.left, overlap.top, overlap.left, overlap.bottom});
  if (overlap.right < a.right) out.push_back({overlap.right, overlap.top, a.right, overlap.bottom});
  if (overlap.bottom < a.bottom) out.push_back({a.left, overlap.bottom, a.right, a.bottom});
}

// Takes `cut` out of the disjoint rectangles `rects`, which stay disjoint. `spare` is scratch,
// kept by the caller to spare an allocation on every call.
inline void Subtract(std::vector<Rect>& rects, const Rect& cut, std::vector<Rect>& spare) {
  const auto first = std::find_if(rects.begin(), rects.end(),
                                  [&](const Rect& r) { return Overlap(r, cut); });
  if (first == rects.end()) return;
  spare.assign(rects.begin(), first);
  for (auto r = first; r != rects.end(); ++r) {
    if (Overlap(*r, cut)) {
      AppendDifference(*r, cut, spare);
    } else {
      spare.push_back(*r);
    }
  }
  rects.swap(spare);
}

// The areas that a Present shows, for a canvas that hands on the parts of what was painted
// that lie within them: a part within one area goes on whole, once, even where areas overlap;
// any other, as its piece in each area it reaches. A part usually lies within one area, and
// parts come in about the order of the areas, so the search starts where the last one ended.
class PresentedAreas {
 public:
  explicit PresentedAreas(std::span<const Rect> areas) : areas_(areas) {}

  // Calls `send(piece)` for each piece of `part` within the areas.
  template <typename Send>
  void Within(const Rect& part, Send&& send) {
    for (std::size_t n = 0; n < areas_.size(); ++n) {
      const std::size_t i = (hint_ + n) % areas_.size();
      if (Contains(areas_[i], part)) {
        hint_ = i;
        send(part);
        return;
      }
    }
    for (const Rect& area : areas_) {
      const Rect piece = Intersect(area, part);
      if (!piece.Empty()) send(piece);
    }
  }

 private:
  std::span<const Rect> areas_;
  std::size_t hint_ = 0;
};

// Takes each of `cuts` out of the disjoint rectangles `rects`.
inline void Subtract(std::vector<Rect>& rects, std::span<const Rect> cuts,
                     std::vector<Rect>& spare) {
  for (const Rect& cut : cuts) {
    if (rects.empty()) return;
    Subtract(rects, cut, spare);
  }
}

}  // namespace tavik::ui
