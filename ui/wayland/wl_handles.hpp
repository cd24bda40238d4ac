#pragma once

#include <wayland-client.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

#include "fractional-scale-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace tavik::ui::wayland {

// How each kind of proxy is given back. Where an interface gained a release or destroy request
// in a later version, a proxy bound at an older one is only forgotten on our side.
inline void DestroyProxy(wl_registry* p) { wl_registry_destroy(p); }
inline void DestroyProxy(wl_compositor* p) { wl_compositor_destroy(p); }
inline void DestroyProxy(wl_shm* p) { wl_shm_destroy(p); }
inline void DestroyProxy(wl_shm_pool* p) { wl_shm_pool_destroy(p); }
inline void DestroyProxy(wl_buffer* p) { wl_buffer_destroy(p); }
inline void DestroyProxy(wl_surface* p) { wl_surface_destroy(p); }
inline void DestroyProxy(wl_callback* p) { wl_callback_destroy(p); }
inline void DestroyProxy(wl_region* p) { wl_region_destroy(p); }
inline void DestroyProxy(wl_subcompositor* p) { wl_subcompositor_destroy(p); }
inline void DestroyProxy(wl_subsurface* p) { wl_subsurface_destroy(p); }
inline void DestroyProxy(wl_output* p) {
  if (wl_output_get_version(p) >= WL_OUTPUT_RELEASE_SINCE_VERSION) {
    wl_output_release(p);
  } else {
    wl_output_destroy(p);
  }
}
inline void DestroyProxy(wl_seat* p) {
  if (wl_seat_get_version(p) >= WL_SEAT_RELEASE_SINCE_VERSION) {
    wl_seat_release(p);
  } else {
    wl_seat_destroy(p);
  }
}
inline void DestroyProxy(wl_pointer* p) {
  if (wl_pointer_get_version(p) >= WL_POINTER_RELEASE_SINCE_VERSION) {
    wl_pointer_release(p);
  } else {
    wl_pointer_destroy(p);
  }
}
inline void DestroyProxy(wl_keyboard* p) {
  if (wl_keyboard_get_version(p) >= WL_KEYBOARD_RELEASE_SINCE_VERSION) {
    wl_keyboard_release(p);
  } else {
    wl_keyboard_destroy(p);
  }
}
inline void DestroyProxy(wl_touch* p) {
  if (wl_touch_get_version(p) >= WL_TOUCH_RELEASE_SINCE_VERSION) {
    wl_touch_release(p);
  } else {
    wl_touch_destroy(p);
  }
}
inline void DestroyProxy(zwlr_layer_shell_v1* p) {
  if (zwlr_layer_shell_v1_get_version(p) >= ZWLR_LAYER_SHELL_V1_DESTROY_SINCE_VERSION) {
    zwlr_layer_shell_v1_destroy(p);
  } else {
    wl_proxy_destroy(reinterpret_cast<wl_proxy*>(p));
  }
}
inline void DestroyProxy(zwlr_layer_surface_v1* p) { zwlr_layer_surface_v1_destroy(p); }
inline void DestroyProxy(xdg_wm_base* p) { xdg_wm_base_destroy(p); }
inline void DestroyProxy(xdg_surface* p) { xdg_surface_destroy(p); }
inline void DestroyProxy(xdg_toplevel* p) { xdg_toplevel_destroy(p); }
inline void DestroyProxy(wp_viewporter* p) { wp_viewporter_destroy(p); }
inline void DestroyProxy(wp_viewport* p) { wp_viewport_destroy(p); }
inline void DestroyProxy(wp_fractional_scale_manager_v1* p) {
  wp_fractional_scale_manager_v1_destroy(p);
}
inline void DestroyProxy(wp_fractional_scale_v1* p) { wp_fractional_scale_v1_destroy(p); }

// A Wayland proxy owned by one object and given back when the owner goes, so that a
// constructor that fails halfway leaves no object behind on the connection.
template <typename T>
struct ProxyDeleter {
  void operator()(T* proxy) const {
    if (proxy != nullptr) DestroyProxy(proxy);
  }
};

template <typename T>
using Owned = std::unique_ptr<T, ProxyDeleter<T>>;

// Binds the global `name` at the version offered or the newest one the caller knows, whichever
// is older: a proxy is never asked for events its listener has no place for.
template <typename T>
T* Bind(wl_registry* registry, std::uint32_t name, const wl_interface* interface,
        std::uint32_t offered, std::uint32_t wanted) {
  return static_cast<T*>(wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

}  // namespace tavik::ui::wayland
