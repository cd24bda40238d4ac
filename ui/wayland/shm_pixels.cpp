/*
 * Makes one memfd, maps it and has the compositor cut it into equal buffers, so that pixels
 * written through the map reach the compositor uncopied. The map may go early; the buffers stay
 * until the destructor.
 */
#include "ui/wayland/shm_pixels.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include "ui/paint/memory_frame.hpp"
#include "ui/posix/errno_error.hpp"

namespace tavik::ui::wayland {

using posix::Fail;

ShmPixels::ShmPixels(wl_shm* shm, const char* name, int width, int height, int count)
    : memory_(memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING)),
      size_(Offset(0, height, width) * sizeof(std::uint32_t)),
      total_(size_ * static_cast<std::size_t>(count)) {
  if (!memory_) Fail("cannot make shared memory for a buffer");
  // A new memfd has no length, and touching mapped pages past its end would raise SIGBUS.
  if (ftruncate(memory_.Get(), static_cast<off_t>(total_)) != 0) Fail("cannot size a buffer");
  void* map = mmap(nullptr, total_, PROT_READ | PROT_WRITE, MAP_SHARED, memory_.Get(), 0);
  if (map == MAP_FAILED) Fail("cannot map a buffer");
  map_ = static_cast<std::uint32_t*>(map);
  // The pool only carves the buffers out of the memory; each buffer keeps what it needs.
  const Owned<wl_shm_pool> pool(
      wl_shm_create_pool(shm, memory_.Get(), static_cast<std::int32_t>(total_)));
  for (int i = 0; i < count; ++i) {
    buffers_.emplace_back(wl_shm_pool_create_buffer(
        pool.get(), static_cast<std::int32_t>(static_cast<std::size_t>(i) * size_), width,
        height, width * 4, WL_SHM_FORMAT_XRGB8888));
  }
}

ShmPixels::~ShmPixels() {
  buffers_.clear();
  Unmap();
}

void ShmPixels::Unmap() {
  // After an earlier Unmap, map_ is null and the destructor's call skips munmap.
  if (map_ != nullptr) munmap(map_, total_);
  map_ = nullptr;
  memory_.Reset();
}

std::uint32_t* ShmPixels::Pixels(int index) const {
  // size_ counts bytes but map_ steps in 4-byte pixels: with size_ 4096, index 2 starts 2048
  // pixels in, at byte 8192.
  return map_ + static_cast<std::size_t>(index) * (size_ / sizeof(std::uint32_t));
}

}  // namespace tavik::ui::wayland
