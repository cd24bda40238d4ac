#include "ui/wayland/shm_canvas.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include "ui/memory_frame.hpp"
#include "ui/posix/errno_error.hpp"

namespace tavik::ui::wayland {

using posix::Fail;

ShmBuffer::ShmBuffer(wl_shm* shm, int width, int height)
    : memory_(memfd_create("tavik-buffer", MFD_CLOEXEC | MFD_ALLOW_SEALING)),
      size_(Offset(0, height, width) * sizeof(std::uint32_t)) {
  if (!memory_) Fail("cannot make shared memory for a buffer");
  if (ftruncate(memory_.Get(), static_cast<off_t>(size_)) != 0) Fail("cannot size a buffer");
  void* map = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, memory_.Get(), 0);
  if (map == MAP_FAILED) Fail("cannot map a buffer");
  pixels = static_cast<std::uint32_t*>(map);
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
  if (pixels != nullptr) munmap(pixels, size_);
}

ShmCanvas::ShmCanvas(wl_shm* shm, int width, int height, std::span<const assets::Image> images)
    : BufferCanvas(width, height, images), shm_(shm) {}

std::unique_ptr<BufferCanvas::Buffer> ShmCanvas::MakeBuffer() {
  return std::make_unique<ShmBuffer>(shm_, Width(), Height());
}

void ShmCanvas::AttachTo(wl_surface* surface) {
  auto* buffer = static_cast<ShmBuffer*>(HandOver(damage_));
  if (buffer == nullptr) return;
  wl_surface_attach(surface, buffer->Get(), 0, 0);
  for (const Rect& r : damage_) {
    wl_surface_damage_buffer(surface, r.left, r.top, r.Width(), r.Height());
  }
}

}  // namespace tavik::ui::wayland
