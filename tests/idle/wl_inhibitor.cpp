// A window that holds off the compositor's idleness for the idle watch's tests, as a video
// player does on Wayland: a small grey toplevel with an idle inhibitor
// (zwp_idle_inhibit_manager_v1) on its surface. It says "inhibiting" once its window is shown
// with the inhibitor, and holds it until it is ended.
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "idle-inhibit-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace {

constexpr int kSize = 64;

// Passed to the listeners as their data pointer. A global that is still null after the first
// roundtrip was not offered by the compositor.
struct Client {
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  xdg_wm_base* shell = nullptr;
  zwp_idle_inhibit_manager_v1* inhibit = nullptr;
  wl_surface* surface = nullptr;
  wl_buffer* buffer = nullptr;
  bool configured = false;
};

// Called once for each global the compositor announces. The four needed here are bound at version
// 1, and the others are ignored.
void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t) {
  auto& client = *static_cast<Client*>(data);
  if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
    client.compositor = static_cast<wl_compositor*>(
        wl_registry_bind(registry, name, &wl_compositor_interface, 1));
  } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
    client.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
    client.shell =
        static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
  } else if (std::strcmp(interface, zwp_idle_inhibit_manager_v1_interface.name) == 0) {
    client.inhibit = static_cast<zwp_idle_inhibit_manager_v1*>(
        wl_registry_bind(registry, name, &zwp_idle_inhibit_manager_v1_interface, 1));
  }
}
void OnGlobalRemoved(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistry = {OnGlobal, OnGlobalRemoved};

// The compositor pings to see whether a client still responds; without the pong it may treat the
// window as hung.
void OnPing(void*, xdg_wm_base* shell, std::uint32_t serial) { xdg_wm_base_pong(shell, serial); }
const xdg_wm_base_listener kShell = {OnPing};

// The first buffer may be attached only after a configure has been acknowledged, so the window's
// content is committed here and not in main. Later configures repeat the same commit with the same
// buffer.
void OnConfigure(void* data, xdg_surface* surface, std::uint32_t serial) {
  auto& client = *static_cast<Client*>(data);
  xdg_surface_ack_configure(surface, serial);
  wl_surface_attach(client.surface, client.buffer, 0, 0);
  wl_surface_damage(client.surface, 0, 0, kSize, kSize);
  wl_surface_commit(client.surface);
  client.configured = true;
}
const xdg_surface_listener kSurface = {OnConfigure};

// The suggested size is ignored, and so is a request to close: the window must keep inhibiting
// until the process is ended.
void OnToplevelConfigure(void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {}
void OnClose(void*, xdg_toplevel*) {}
// Bound at version 1: the later events never come.
const xdg_toplevel_listener kToplevel = {OnToplevelConfigure, OnClose, nullptr, nullptr};

// Makes the window's pixels in shared memory: 64 rows of 256 bytes, 16384 in all. Returns null if
// the memory cannot be set up, with errno left for main's perror.
wl_buffer* GreyBuffer(wl_shm* shm) {
  const int stride = kSize * 4;
  const int size = stride * kSize;
  const int fd = memfd_create("wl_inhibitor", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, size) != 0) return nullptr;
  void* pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (pixels == MAP_FAILED) return nullptr;
  // The value 0x80 in every byte gives equal red, green and blue; the fourth byte is unused in
  // XRGB8888.
  std::memset(pixels, 0x80, static_cast<std::size_t>(size));
  munmap(pixels, size);
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, size);
  wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, kSize, kSize, stride, WL_SHM_FORMAT_XRGB8888);
  // The buffer keeps the pool's memory alive, and libwayland duplicated the descriptor when the
  // pool was created, so both can go now.
  wl_shm_pool_destroy(pool);
  close(fd);
  return buffer;
}

}  // namespace

int main() {
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) {
    std::fputs("wl_inhibitor: no Wayland display\n", stderr);
    return 1;
  }
  Client client;
  wl_registry_add_listener(wl_display_get_registry(display), &kRegistry, &client);
  // Waits until the compositor has answered, by which time OnGlobal has seen all its present
  // globals.
  wl_display_roundtrip(display);
  if (client.compositor == nullptr || client.shm == nullptr || client.shell == nullptr ||
      client.inhibit == nullptr) {
    std::fputs("wl_inhibitor: the compositor lacks one of wl_compositor, wl_shm, xdg_wm_base and "
               "zwp_idle_inhibit_manager_v1\n", stderr);
    return 1;
  }
  xdg_wm_base_add_listener(client.shell, &kShell, nullptr);
  client.buffer = GreyBuffer(client.shm);
  if (client.buffer == nullptr) {
    std::perror("wl_inhibitor: no buffer");
    return 1;
  }
  client.surface = wl_compositor_create_surface(client.compositor);
  xdg_surface* role = xdg_wm_base_get_xdg_surface(client.shell, client.surface);
  xdg_surface_add_listener(role, &kSurface, &client);
  xdg_toplevel* toplevel = xdg_surface_get_toplevel(role);
  xdg_toplevel_add_listener(toplevel, &kToplevel, nullptr);
  xdg_toplevel_set_title(toplevel, "idle inhibitor");
  zwp_idle_inhibit_manager_v1_create_inhibitor(client.inhibit, client.surface);
  // This commit carries no buffer. xdg-shell requires it before it sends the first configure,
  // which the loop below waits for.
  wl_surface_commit(client.surface);
  while (!client.configured) {
    if (wl_display_dispatch(display) < 0) return 1;
  }
  // OnConfigure's commit may still be queued; the roundtrip returns after the compositor has
  // processed it, so the announcement does not come too early.
  wl_display_roundtrip(display);
  std::puts("inhibiting");
  // Piped output is block-buffered, and the loop below would leave the word stuck in the buffer.
  std::fflush(stdout);
  // Keeps answering pings and configures, and ends if the connection fails.
  while (wl_display_dispatch(display) >= 0) {
  }
  return 0;
}
