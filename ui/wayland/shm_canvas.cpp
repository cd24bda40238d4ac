#include "ui/wayland/shm_canvas.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "ui/posix/errno_error.hpp"

namespace tavik::ui::wayland {

namespace {

// A compositor that is slow to give buffers back gets a few more; one that keeps them all is
// broken, and the saver would otherwise fill the memory with screens.
constexpr std::size_t kMostBuffers = 4;
// Past this many rectangles a list of areas becomes their bound: fewer, larger copies and
// damage requests cost less than a long list once the areas start to cover each other.
constexpr std::size_t kMostAreas = 64;

// The byte that XRGB8888 ignores is set all the same: a compositor that copies it into its own
// picture of the screen (Weston's screenshots do) would otherwise show the saver transparent.
constexpr std::uint32_t kOpaque = 0xFF000000u;

[[noreturn]] void Fail(const char* what) { throw posix::ErrnoError(what); }

void AddArea(std::vector<Rect>& areas, const Rect& area) {
  if (area.Empty()) return;
  if (areas.size() < kMostAreas) {
    areas.push_back(area);
    return;
  }
  Rect bound = area;
  for (const Rect& r : areas) bound = Bound(bound, r);
  areas.assign(1, bound);
}

std::size_t Offset(int x, int y, int width) {
  return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
         static_cast<std::size_t>(x);
}

// The parts of `area` that none of `cuts` covers, appended to `out`.
void AppendUncovered(const Rect& area, std::span<const Rect> cuts, std::vector<Rect>& out) {
  if (area.Empty()) return;
  if (cuts.empty()) {
    out.push_back(area);
    return;
  }
  const Rect cut = Intersect(area, cuts.front());
  if (cut.Empty()) {
    AppendUncovered(area, cuts.subspan(1), out);
    return;
  }
  // Above and below the cut as wide as the area, and beside it as high as the cut.
  const Rect pieces[4] = {{area.left, area.top, area.right, cut.top},
                          {area.left, cut.bottom, area.right, area.bottom},
                          {area.left, cut.top, cut.left, cut.bottom},
                          {cut.right, cut.top, area.right, cut.bottom}};
  for (const Rect& piece : pieces) AppendUncovered(piece, cuts.subspan(1), out);
}

void CopyArea(const std::uint32_t* from, std::uint32_t* to, int width, const Rect& area) {
  for (int y = area.top; y < area.bottom; ++y) {
    std::copy_n(from + Offset(area.left, y, width), area.Width(), to + Offset(area.left, y, width));
  }
}

}  // namespace

ShmBuffer::ShmBuffer(wl_shm* shm, int width, int height)
    : memory_(memfd_create("tavik-buffer", MFD_CLOEXEC | MFD_ALLOW_SEALING)),
      size_(Offset(0, height, width) * sizeof(std::uint32_t)),
      pixels_(nullptr) {
  if (!memory_) Fail("cannot make shared memory for a buffer");
  if (ftruncate(memory_.Get(), static_cast<off_t>(size_)) != 0) Fail("cannot size a buffer");
  void* map = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, memory_.Get(), 0);
  if (map == MAP_FAILED) Fail("cannot map a buffer");
  pixels_ = static_cast<std::uint32_t*>(map);
  // The pool only carves the buffer out of the memory; the buffer keeps what it needs.
  const Owned<wl_shm_pool> pool(
      wl_shm_create_pool(shm, memory_.Get(), static_cast<std::int32_t>(size_)));
  buffer_.reset(wl_shm_pool_create_buffer(pool.get(), 0, width, height, width * 4,
                                          WL_SHM_FORMAT_XRGB8888));
  static const wl_buffer_listener listener = {
      .release = [](void* data, wl_buffer*) { static_cast<ShmBuffer*>(data)->busy = false; },
  };
  wl_buffer_add_listener(buffer_.get(), &listener, this);
}

ShmBuffer::~ShmBuffer() {
  buffer_.reset();
  if (pixels_ != nullptr) munmap(pixels_, size_);
}

ShmCanvas::ShmCanvas(wl_shm* shm, int width, int height, std::span<const assets::Image> images)
    : shm_(shm), width_(std::max(width, 1)), height_(std::max(height, 1)) {
  if (Offset(0, height_, width_) > (std::size_t{1} << 29)) {
    throw std::runtime_error("the output is too large for a buffer");
  }
  for (const assets::Image& image : images) {
    assets::Image& opaque = images_.emplace_back(image);
    for (std::uint32_t& pixel : opaque.pixels) pixel |= kOpaque;
  }
}

bool ShmCanvas::CanPaint() const {
  return draft_ >= 0 || buffers_.size() < 2 ||
         std::any_of(buffers_.begin(), buffers_.end(),
                     [](const std::unique_ptr<ShmBuffer>& buffer) { return !buffer->busy; });
}

ShmBuffer& ShmCanvas::Draft() {
  if (draft_ >= 0) return *buffers_[static_cast<std::size_t>(draft_)];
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
    buffers_.push_back(std::make_unique<ShmBuffer>(shm_, width_, height_));
    chosen = static_cast<int>(buffers_.size() - 1);
    // A new buffer holds nothing yet: all of it is out of date.
    if (newest_ >= 0) buffers_.back()->stale.assign(1, Bounds());
  }
  draft_ = chosen;
  return *buffers_[static_cast<std::size_t>(draft_)];
}

void ShmCanvas::CatchUp(ShmBuffer& draft, std::span<const Rect> painted) {
  if (draft.stale.empty()) return;
  // What was just painted is new already; only the rest of what went out of date is copied
  // from the newest buffer, and a sprite that moved a little overlaps most of its old place.
  if (newest_ >= 0 && newest_ != draft_) {
    const ShmBuffer& newest = *buffers_[static_cast<std::size_t>(newest_)];
    uncovered_.clear();
    for (const Rect& area : draft.stale) AppendUncovered(area, painted, uncovered_);
    for (const Rect& area : uncovered_) CopyArea(newest.Pixels(), draft.Pixels(), width_, area);
  }
  draft.stale.clear();
}

void ShmCanvas::Fill(const Rect& area, std::uint32_t rgb) {
  const Rect r = Intersect(area, Bounds());
  if (r.Empty()) return;
  std::uint32_t* pixels = Draft().Pixels();
  // One row by hand, the others copied from it: a copy is much faster than a fill of words.
  const std::uint32_t* first = pixels + Offset(r.left, r.top, width_);
  std::fill_n(pixels + Offset(r.left, r.top, width_), r.Width(), rgb | kOpaque);
  for (int y = r.top + 1; y < r.bottom; ++y) {
    std::copy_n(first, r.Width(), pixels + Offset(r.left, y, width_));
  }
}

void ShmCanvas::Draw(int image_id, int x, int y, const Rect& clip) {
  if (image_id < 0 || image_id >= static_cast<int>(images_.size())) {
    throw std::out_of_range("no such image");
  }
  const assets::Image& image = images_[static_cast<std::size_t>(image_id)];
  const Rect r = Intersect(Intersect(clip, Bounds()), {x, y, x + image.width, y + image.height});
  if (r.Empty()) return;
  std::uint32_t* pixels = Draft().Pixels();
  for (int row = r.top; row < r.bottom; ++row) {
    std::copy_n(image.pixels.begin() +
                    static_cast<std::ptrdiff_t>(Offset(r.left - x, row - y, image.width)),
                r.Width(), pixels + Offset(r.left, row, width_));
  }
}

void ShmCanvas::Present(std::span<const Rect> areas) {
  if (areas.empty()) return;
  CatchUp(Draft(), areas);
  for (const Rect& area : areas) {
    const Rect r = Intersect(area, Bounds());
    AddArea(damage_, r);
    for (std::size_t i = 0; i < buffers_.size(); ++i) {
      if (static_cast<int>(i) != draft_) AddArea(buffers_[i]->stale, r);
    }
  }
}

void ShmCanvas::AttachTo(wl_surface* surface) {
  if (draft_ < 0 || damage_.empty()) return;
  ShmBuffer& draft = *buffers_[static_cast<std::size_t>(draft_)];
  wl_surface_attach(surface, draft.Get(), 0, 0);
  for (const Rect& r : damage_) {
    wl_surface_damage_buffer(surface, r.left, r.top, r.Width(), r.Height());
  }
  damage_.clear();
  draft.busy = true;
  newest_ = draft_;
  draft_ = -1;
}

}  // namespace tavik::ui::wayland
