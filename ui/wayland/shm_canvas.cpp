/*
 * Paints frames into shared-memory buffers and passes them to a Wayland surface: a paint fills a
 * buffer, then Attach hands it over with its damage, and the caller commits.
 */
#include "ui/wayland/shm_canvas.hpp"

namespace tavik::ui::wayland {

ShmBuffer::ShmBuffer(wl_shm* shm, int width, int height)
    : memory_(shm, "tavik-buffer", width, height, 1) {
  pixels = memory_.Pixels(0);
  // Static because libwayland keeps the pointer to the listener, not a copy; it keeps `this` as
  // well, so the object must stay at one address.
  static const wl_buffer_listener listener = {
      .release = [](void* data, wl_buffer*) { static_cast<ShmBuffer*>(data)->busy = false; },
  };
  wl_buffer_add_listener(memory_.Buffer(0), &listener, this);
}

void ShmBuffer::Forget() {
  memory_.Unmap();
  pixels = nullptr;
}

ShmCanvas::ShmCanvas(wl_shm* shm, int width, int height, std::span<const assets::Image> images)
    : BufferCanvas(width, height, images), shm_(shm) {}

std::unique_ptr<BufferCanvas::Buffer> ShmCanvas::MakeBuffer() {
  return std::make_unique<ShmBuffer>(shm_, Width(), Height());
}

void ShmCanvas::Ground(std::uint32_t rgb) {
  const Rect all{0, 0, Width(), Height()};
  Fill(all, rgb);
  Present({&all, 1}, Calls::kDisjoint);
}

void ShmCanvas::Attach(wl_surface* surface) {
  // The cast holds because MakeBuffer makes nothing but ShmBuffers.
  auto* buffer = static_cast<ShmBuffer*>(HandOver(damage_));
  if (buffer == nullptr) return;
  wl_surface_attach(surface, buffer->Get(), 0, 0);
  for (const Rect& r : damage_) {
    wl_surface_damage_buffer(surface, r.left, r.top, r.Width(), r.Height());
  }
}

}  // namespace tavik::ui::wayland
