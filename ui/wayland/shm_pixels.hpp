#pragma once

#include <wayland-client.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ui/posix/owned_fd.hpp"
#include "ui/wayland/wl_handles.hpp"

namespace tavik::ui::wayland {

// The byte that XRGB8888 ignores, set all the same in every pixel the saver hands a compositor:
// one that copies it into its own picture of the screen (Weston's screenshots do) would
// otherwise show the saver transparent.
inline constexpr std::uint32_t kOpaque = 0xFF000000u;

// `count` XRGB8888 buffers of one size, one after the other in a piece of shared memory of
// their own, mapped here and known to the compositor. Throws ErrnoError when the memory cannot
// be made or mapped.
class ShmPixels final {
 public:
  ShmPixels(wl_shm* shm, const char* name, int width, int height, int count);
  ~ShmPixels();
  ShmPixels(const ShmPixels&) = delete;
  ShmPixels& operator=(const ShmPixels&) = delete;

  std::uint32_t* Pixels(int index) const;
  // Lets go of this side's view of the pixels once they are written for good: the compositor
  // has its own, so the buffers still show them, but they no longer count in the saver's
  // memory. Pixels() may not be used after.
  void Unmap();
  wl_buffer* Buffer(int index) const { return buffers_[static_cast<std::size_t>(index)].get(); }

 private:
  posix::OwnedFd memory_;
  std::size_t size_;  // of one buffer, in bytes
  std::size_t total_;  // of them all
  std::uint32_t* map_ = nullptr;
  std::vector<Owned<wl_buffer>> buffers_;
};

}  // namespace tavik::ui::wayland
