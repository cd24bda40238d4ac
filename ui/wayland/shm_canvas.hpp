#pragma once

#include <wayland-client.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "assets/bitmap_reader.hpp"
#include "ui/paint/geometry.hpp"
#include "ui/wayland/buffer_canvas.hpp"
#include "ui/wayland/shm_pixels.hpp"
#include "ui/wayland/surface_painter.hpp"

namespace tavik::ui::wayland {

// One XRGB8888 buffer in shared memory of its own; the compositor's release makes it free.
class ShmBuffer final : public BufferCanvas::Buffer {
 public:
  ShmBuffer(wl_shm* shm, int width, int height);
  ShmBuffer(const ShmBuffer&) = delete;
  ShmBuffer& operator=(const ShmBuffer&) = delete;

  wl_buffer* Get() const { return memory_.Buffer(0); }
  void Forget() override;

 private:
  ShmPixels memory_;
};

// The saver's canvas on a Wayland surface where the compositor cannot place each bubble at its
// exact device pixel (scales other than 1): BufferCanvas's buffers in shared memory, and Attach
// hands the painted one to the surface with exactly the painted areas as its damage.
class ShmCanvas final : public BufferCanvas, public SurfacePainter {
 public:
  ShmCanvas(wl_shm* shm, int width, int height, std::span<const assets::Image> images);

  // SurfacePainter.
  Canvas& Target() override { return *this; }
  int Width() const override { return BufferCanvas::Width(); }
  int Height() const override { return BufferCanvas::Height(); }
  void Ground(std::uint32_t rgb) override;
  bool CanPaint() const override { return BufferCanvas::CanPaint(); }
  bool HasChanges() const override { return HasDamage(); }
  // Attaches the painted buffer to `surface` with its damage.
  void Attach(wl_surface* surface) override;
  void LetGo() override { BufferCanvas::LetGo(); }

 private:
  std::unique_ptr<Buffer> MakeBuffer() override;

  wl_shm* shm_;
  std::vector<Rect> damage_;  // kept to spare an allocation on every frame
};

}  // namespace tavik::ui::wayland
