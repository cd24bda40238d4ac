#include "ui/wayland/buffer_canvas.hpp"

#include <algorithm>
#include <stdexcept>

#include "ui/wayland/shm_pixels.hpp"

namespace tavik::ui::wayland {

namespace {

// A server that is slow to give buffers back gets a few more; one that keeps them all is
// broken, and the saver would otherwise fill the memory with screens.
constexpr std::size_t kMostBuffers = 4;
// Past this many rectangles a list of areas becomes their bound: fewer, larger copies and
// damage requests cost less than a long list once the areas start to cover each other.
constexpr std::size_t kMostAreas = 64;

// An area that overlaps one listed joins it where their bound costs no more than the two apart.
// A sprite's places of a few ticks in a row overlap mostly, so the list of a buffer that missed
// some frames holds about as many areas as one frame paints, not the frames' sum: a list grown
// past kMostAreas would have become the bound of every bubble, most of the screen, to copy.
void AddArea(std::vector<Rect>& areas, Rect area) {
  if (area.Empty()) return;
  for (std::size_t i = 0; i < areas.size();) {
    const Rect& listed = areas[i];
    if (Overlap(listed, area) && BoundCostsNoMore(listed, area)) {
      area = Bound(listed, area);
      areas.erase(areas.begin() + static_cast<std::ptrdiff_t>(i));
      i = 0;  // grown, it may meet others now
    } else {
      ++i;
    }
  }
  if (areas.size() < kMostAreas) {
    areas.push_back(area);
    return;
  }
  for (const Rect& r : areas) area = Bound(area, r);
  areas.assign(1, area);
}

}  // namespace

BufferCanvas::BufferCanvas(int width, int height, std::span<const assets::Image> images)
    : width_(std::max(width, 1)), height_(std::max(height, 1)) {
  if (PixelCount(Bounds()) > (std::size_t{1} << 29)) {
    throw std::runtime_error("the output is too large for a buffer");
  }
  for (const assets::Image& image : images) {
    assets::Image& opaque = images_.emplace_back(image);
    for (std::uint32_t& pixel : opaque.pixels) pixel |= kOpaque;
  }
}

bool BufferCanvas::CanPaint() const {
  return draft_ >= 0 || buffers_.size() < 2 ||
         std::any_of(buffers_.begin(), buffers_.end(),
                     [](const std::unique_ptr<Buffer>& buffer) { return !buffer->busy; });
}

Frame BufferCanvas::Draft() {
  if (draft_ < 0) {
    int chosen = -1;
    // The newest buffer needs no catching up, so it is taken again whenever it is free.
    if (newest_ >= 0 && !buffers_[static_cast<std::size_t>(newest_)]->busy) chosen = newest_;
    for (std::size_t i = 0; chosen < 0 && i < buffers_.size(); ++i) {
      if (!buffers_[i]->busy) chosen = static_cast<int>(i);
    }
    if (chosen < 0) {
      if (buffers_.size() >= kMostBuffers) {
        throw std::runtime_error("the compositor gives no buffer back");
      }
      buffers_.push_back(MakeBuffer());
      chosen = static_cast<int>(buffers_.size() - 1);
      // A new buffer holds nothing yet: all of it is out of date.
      if (newest_ >= 0) buffers_.back()->stale.assign(1, Bounds());
    }
    draft_ = chosen;
  }
  return {buffers_[static_cast<std::size_t>(draft_)]->pixels, Bounds()};
}

void BufferCanvas::CatchUp(std::span<const Rect> painted) {
  const Frame draft = Draft();
  std::vector<Rect>& stale = buffers_[static_cast<std::size_t>(draft_)]->stale;
  if (stale.empty()) return;
  // What was just painted is new already; only the rest of what went out of date is copied
  // from the newest buffer, and a sprite that moved a little overlaps most of its old place.
  if (newest_ >= 0 && newest_ != draft_) {
    const ConstFrame newest{buffers_[static_cast<std::size_t>(newest_)]->pixels, Bounds()};
    for (const Rect& area : stale) {
      uncovered_.assign(1, area);
      Subtract(uncovered_, painted, spare_);
      for (const Rect& part : uncovered_) Copy(newest, draft, part);
    }
  }
  stale.clear();
}

void BufferCanvas::Fill(const Rect& area, std::uint32_t rgb) {
  const Rect r = Intersect(area, Bounds());
  if (!r.Empty()) ui::Fill(Draft(), r, rgb | kOpaque);
}

void BufferCanvas::Draw(int image_id, int x, int y, const Rect& clip) {
  DrawImage(ImageOf(images_, image_id), x, y, Intersect(clip, Bounds()),
            [&](const Rect&) { return Draft(); });
}

void BufferCanvas::Present(std::span<const Rect> areas, Calls /*calls*/) {
  if (areas.empty()) return;
  CatchUp(areas);
  for (const Rect& area : areas) {
    const Rect r = Intersect(area, Bounds());
    AddArea(damage_, r);
    for (std::size_t i = 0; i < buffers_.size(); ++i) {
      if (static_cast<int>(i) != draft_) AddArea(buffers_[i]->stale, r);
    }
  }
}

void BufferCanvas::LetGo() {
  for (std::unique_ptr<Buffer>& buffer : buffers_) {
    if (!buffer->busy) continue;
    buffer->Forget();
    retired_.push_back(std::move(buffer));
  }
  replaced_ = false;
  buffers_.clear();
  draft_ = -1;
  newest_ = -1;
  damage_.clear();
}

BufferCanvas::Buffer* BufferCanvas::HandOver(std::vector<Rect>& damage) {
  damage.clear();
  if (draft_ < 0 || damage_.empty()) return nullptr;
  // The buffers let go of are no longer shown once the buffer that replaced them is.
  if (replaced_) retired_.clear();
  replaced_ = !retired_.empty();
  Buffer& draft = *buffers_[static_cast<std::size_t>(draft_)];
  damage.swap(damage_);
  draft.busy = true;
  newest_ = draft_;
  draft_ = -1;
  return &draft;
}

}  // namespace tavik::ui::wayland
