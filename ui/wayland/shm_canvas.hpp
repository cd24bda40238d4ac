#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "assets/bitmap_reader.hpp"
#include "ui/canvas.hpp"
#include "ui/geometry.hpp"
#include "ui/wayland/wl_handles.hpp"

namespace tavik::ui::wayland {

// One XRGB8888 buffer in shared memory of its own, and whether the compositor still reads it.
class ShmBuffer {
 public:
  ShmBuffer(wl_shm* shm, int width, int height);
  ~ShmBuffer();
  ShmBuffer(const ShmBuffer&) = delete;
  ShmBuffer& operator=(const ShmBuffer&) = delete;

  wl_buffer* Get() const { return buffer_.get(); }
  std::uint32_t* Pixels() const { return pixels_; }
  // Attached and not yet released: the compositor may read it at any time, so nothing paints it.
  bool busy = false;
  // What changed on the window since this buffer last took part: it is brought up to date from
  // the newest buffer before it is painted again.
  std::vector<Rect> stale;

 private:
  OwnedFd memory_;
  std::size_t size_;
  std::uint32_t* pixels_;
  Owned<wl_buffer> buffer_;
};

// The saver's canvas on a Wayland surface: the compositor paints the dirty areas straight into a
// shared-memory buffer the compositor is not reading, and AttachTo hands that buffer over with
// exactly those areas as its damage. Paints that come while the surface may not be committed
// (its last frame not yet shown) go on into the same buffer, their damage merged.
class ShmCanvas final : public Canvas {
 public:
  ShmCanvas(wl_shm* shm, int width, int height, std::span<const assets::Image> images);

  void Fill(const Rect& area, std::uint32_t rgb) override;
  void Draw(int image_id, int x, int y, const Rect& clip) override;
  void Present(std::span<const Rect> areas) override;

  // Whether a paint now has a buffer to go into without making one more than the two that a
  // compositor holding the shown buffer until the next commit needs: the saver holds back its
  // paint (and its tick) until the compositor gives one back rather than take a third.
  bool CanPaint() const;
  // Whether something painted waits to be attached.
  bool HasDamage() const { return !damage_.empty(); }
  // Attaches the painted buffer to `surface` with its damage; the caller commits.
  void AttachTo(wl_surface* surface);

  int Width() const { return width_; }
  int Height() const { return height_; }
  std::size_t BufferCount() const { return buffers_.size(); }

 private:
  Rect Bounds() const { return {0, 0, width_, height_}; }
  // The buffer being painted, chosen on first use.
  ShmBuffer& Draft();
  // Brings the areas of `draft` that changed elsewhere up to date, but those just painted.
  void CatchUp(ShmBuffer& draft, std::span<const Rect> painted);

  wl_shm* shm_;
  int width_;
  int height_;
  std::vector<assets::Image> images_;  // the sprites' images, as the buffers hold pixels
  std::vector<std::unique_ptr<ShmBuffer>> buffers_;
  int draft_ = -1;   // index of the buffer being painted, not attached
  int newest_ = -1;  // index of the buffer attached last, which holds the whole window
  std::vector<Rect> damage_;  // painted into the draft since it was chosen
  std::vector<Rect> uncovered_;  // working space of CatchUp
};

}  // namespace tavik::ui::wayland
