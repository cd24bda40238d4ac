// wayland-baseline: the least that any full-screen saver on a Wayland compositor has to do, run
// beside tavik by tools/measure-wayland.sh so that tavik's cost, and the compositor's, can be
// set against the cost of the job itself rather than only against X11.
//
// On each output it puts one overlay layer surface over the whole output that takes the
// keyboard (where the compositor has no layer shell, a fullscreen toplevel on that output, as
// tavik does), with two shared-memory buffers of the output's size filled once with navy. Then, 64
// times a second, it moves a plain rectangle of each bubble's size to where tavik's bubble
// stands at that tick (tools/baseline/bubble_rects.hpp), writes their pixels into the buffer that
// the compositor gave back, and commits that buffer with the areas that changed as its damage,
// never while the last frame waits to be presented: each commit damages the bubbles' places
// before and after, as tavik's does. There is no input handling and no drawing beyond plain
// fills. SIGTERM or SIGINT ends it, and it says then on stderr how many ticks it painted and how
// many frames it committed on each output, as tavik-stats tells its ticks, so that a measurement
// can see that it kept up.
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/baseline/baseline_main.hpp"
#include "tools/baseline/bubble_rects.hpp"
#include "ui/paint/geometry.hpp"
#include "ui/paint/memory_frame.hpp"
#include "ui/c_api/parked_error.hpp"
#include "ui/wayland/shm_pixels.hpp"
#include "ui/wayland/wl_handles.hpp"

namespace {

using namespace tavik::baseline;
using tavik::ui::AppendDifference;
using tavik::ui::Intersect;
using tavik::ui::Offset;
using tavik::ui::Rect;
using tavik::ui::wayland::Bind;
using tavik::ui::wayland::Owned;
using tavik::ui::wayland::ShmPixels;

constexpr std::uint32_t kNavy = 0xFF000080u;  // the unused byte set, as tavik sets it
constexpr std::uint32_t kRectColour = 0xFFC0D8F0u;

// Past this many areas the whole surface is damaged instead, so that a compositor that stops
// presenting frames does not grow the list without end while the ticks go on.
constexpr std::size_t kMostAreas = 64;
constexpr std::uint32_t kCompositorVersion = 4;  // damage_buffer
constexpr std::uint32_t kLayerShellVersion = 4;  // the exclusive keyboard by its own name
constexpr std::uint32_t kOutputVersion = 2;      // scale and done
constexpr std::uint32_t kWmBaseVersion = 1;

std::size_t Slot(int i) { return static_cast<std::size_t>(i); }

// Events arrive through the C library, which no exception may cross: an error is kept until the
// loop picks it up.
tavik::ui::ParkedError g_error;

template <typename Handler>
void Guarded(Handler handler) {
  g_error.Guard(handler);
}

void Dispatched(int result) {
  if (result < 0) throw std::runtime_error("lost the compositor");
  g_error.Rethrow();
}

// One XRGB8888 buffer of the output's size, and where each bubble's rectangle stands in its pixels.
struct Buffer {
  wl_buffer* proxy = nullptr;  // the memory's
  std::uint32_t* pixels = nullptr;
  bool busy = false;  // attached and not given back: the compositor may read it
  std::array<std::optional<Rect>, BubbleRects::kCount> painted{};  // where it holds each bubble
};

// Both buffers in one piece of shared memory, filled with navy once.
class Buffers {
 public:
  Buffers(wl_shm* shm, int width, int height)
      : width_(width), height_(height), memory_(shm, "wayland-baseline", width, height, 2) {
    for (std::size_t i = 0; i < buffers_.size(); ++i) {
      Buffer& buffer = buffers_[i];
      buffer.proxy = memory_.Buffer(static_cast<int>(i));
      buffer.pixels = memory_.Pixels(static_cast<int>(i));
      std::fill_n(buffer.pixels, Offset(0, height, width), kNavy);
      static const wl_buffer_listener listener = {
          .release = [](void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; },
      };
      wl_buffer_add_listener(buffer.proxy, &listener, &buffer);
    }
  }

  int Width() const { return width_; }
  int Height() const { return height_; }
  Buffer* Free() {
    for (Buffer& buffer : buffers_) {
      if (!buffer.busy) return &buffer;
    }
    return nullptr;
  }

  // Fills the part of `area` on the screen with `pixel`.
  void Fill(Buffer& buffer, const Rect& area, std::uint32_t pixel) const {
    tavik::ui::Fill({buffer.pixels, {0, 0, width_, height_}}, area, pixel);
  }

 private:
  int width_;
  int height_;
  ShmPixels memory_;
  std::array<Buffer, 2> buffers_;
};

// One output and the saver's surface on it.
class Output {
 public:
  Output(wl_output* proxy, std::uint32_t global) : proxy_(proxy), global_(global) {
    static const wl_output_listener listener = {
        .geometry = [](void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                       std::int32_t, const char*, const char*, std::int32_t) {},
        .mode = [](void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t,
                   std::int32_t) {},
        .done = [](void* data, wl_output*) { static_cast<Output*>(data)->told_ = true; },
        .scale =
            [](void* data, wl_output*, std::int32_t factor) {
              static_cast<Output*>(data)->scale_ = std::max(factor, 1);
            },
        .name = [](void*, wl_output*, const char*) {},
        .description = [](void*, wl_output*, const char*) {},
    };
    wl_output_add_listener(proxy_.get(), &listener, this);
  }
  ~Output() {
    frame_.reset();
    layer_.reset();
    toplevel_.reset();
    xdg_surface_.reset();
    surface_.reset();
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  std::uint32_t Global() const { return global_; }
  long long Ticks() const { return ticks_; }
  long long Commits() const { return commits_; }
  bool Told() const { return told_; }
  // Made once: a surface the compositor closed is not made again.
  bool Made() const { return made_; }

  void MakeSurface(wl_compositor* compositor, zwlr_layer_shell_v1* layer_shell,
                   xdg_wm_base* wm_base, wl_shm* shm) {
    made_ = true;
    shm_ = shm;
    surface_.reset(wl_compositor_create_surface(compositor));
    if (layer_shell == nullptr) {
      MakeToplevel(wm_base);
    } else {
      MakeLayer(layer_shell);
    }
    // Without a buffer: the compositor answers with the surface's size.
    wl_surface_commit(surface_.get());
  }

  // One tick, when one is due (`due`: the timer has just fired): the bubbles move and their
  // rectangles are painted into a buffer the compositor is not reading, which goes up at once
  // unless the last frame is still to be presented. With both buffers at the compositor the tick
  // waits for the release that wakes the loop, late but not queued, as tavik's does.
  void Tick(bool due) {
    tick_due_ = tick_due_ || due;
    if (!tick_due_ || buffers_ == nullptr) return;
    if (draft_ == nullptr) draft_ = buffers_->Free();
    if (draft_ == nullptr) return;
    tick_due_ = false;
    ++ticks_;
    std::array<Rect, BubbleRects::kCount> was{};
    for (int i = 0; i < BubbleRects::kCount; ++i) was[Slot(i)] = bubbles_->Place(i);
    bubbles_->Rise();
    // Every old place is cleared before any new one is filled, so that bubbles that overlap
    // never wipe each other out.
    for (int i = 0; i < BubbleRects::kCount; ++i) {
      const auto& painted = draft_->painted[Slot(i)];
      if (!painted) continue;
      uncovered_.clear();
      AppendDifference(*painted, bubbles_->Place(i), uncovered_);
      for (const Rect& r : uncovered_) buffers_->Fill(*draft_, r, kNavy);
    }
    for (int i = 0; i < BubbleRects::kCount; ++i) {
      const Rect now = bubbles_->Place(i);
      buffers_->Fill(*draft_, now, kRectColour);
      draft_->painted[Slot(i)] = now;
      // What changed since the last tick, which is all that the shown buffer lacks: the
      // bubble's place then and its place now.
      AddMoved(was[Slot(i)], now, [&](const Rect& r) { AddDamage(r); });
    }
    Commit();
  }

 private:
  void MakeToplevel(xdg_wm_base* wm_base) {
    xdg_surface_.reset(xdg_wm_base_get_xdg_surface(wm_base, surface_.get()));
    static const xdg_surface_listener surface_listener = {
        .configure =
            [](void* data, xdg_surface* surface, std::uint32_t serial) {
              xdg_surface_ack_configure(surface, serial);
              auto* self = static_cast<Output*>(data);
              Guarded([&] { self->Configured(self->pending_width_, self->pending_height_); });
            },
    };
    xdg_surface_add_listener(xdg_surface_.get(), &surface_listener, this);
    toplevel_.reset(xdg_surface_get_toplevel(xdg_surface_.get()));
    static const xdg_toplevel_listener toplevel_listener = {
        .configure =
            [](void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array*) {
              static_cast<Output*>(data)->pending_width_ = width;
              static_cast<Output*>(data)->pending_height_ = height;
            },
        .close = [](void* data, xdg_toplevel*) { static_cast<Output*>(data)->Close(); },
        .configure_bounds = [](void*, xdg_toplevel*, std::int32_t, std::int32_t) {},
        .wm_capabilities = [](void*, xdg_toplevel*, wl_array*) {},
    };
    xdg_toplevel_add_listener(toplevel_.get(), &toplevel_listener, this);
    xdg_toplevel_set_fullscreen(toplevel_.get(), proxy_.get());
  }

  void MakeLayer(zwlr_layer_shell_v1* layer_shell) {
    layer_.reset(zwlr_layer_shell_v1_get_layer_surface(layer_shell, surface_.get(),
                                                       proxy_.get(),
                                                       ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY,
                                                       "wayland-baseline"));
    zwlr_layer_surface_v1_set_size(layer_.get(), 0, 0);
    zwlr_layer_surface_v1_set_anchor(
        layer_.get(), ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                          ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    zwlr_layer_surface_v1_set_exclusive_zone(layer_.get(), -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(
        layer_.get(), ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
    static const zwlr_layer_surface_v1_listener listener = {
        .configure =
            [](void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial,
               std::uint32_t width, std::uint32_t height) {
              zwlr_layer_surface_v1_ack_configure(layer, serial);
              Guarded([&] {
                static_cast<Output*>(data)->Configured(static_cast<int>(width),
                                                       static_cast<int>(height));
              });
            },
        .closed = [](void* data, zwlr_layer_surface_v1*) { static_cast<Output*>(data)->Close(); },
    };
    zwlr_layer_surface_v1_add_listener(layer_.get(), &listener, this);
  }


  void Configured(int width, int height) {
    const int width_px = width * scale_;
    const int height_px = height * scale_;
    if (width_px <= 0 || height_px <= 0) {
      throw std::runtime_error("the compositor gives the surface no size");
    }
    if (buffers_ != nullptr && buffers_->Width() == width_px &&
        buffers_->Height() == height_px) {
      return;
    }
    draft_ = nullptr;
    buffers_ = std::make_unique<Buffers>(shm_, width_px, height_px);
    bubbles_.emplace(width_px, height_px);
    damage_.assign(1, Rect{0, 0, width_px, height_px});
    draft_ = buffers_->Free();
    wl_surface_set_buffer_scale(surface_.get(), scale_);
    Commit();
  }

  void AddDamage(const Rect& area) {
    const Rect all{0, 0, buffers_->Width(), buffers_->Height()};
    const Rect r = Intersect(area, all);
    if (damage_.size() >= kMostAreas) {
      damage_.assign(1, all);
    } else if (!r.Empty()) {
      damage_.push_back(r);
    }
  }

  void Commit() {
    if (frame_ != nullptr || draft_ == nullptr || damage_.empty() || surface_ == nullptr) return;
    frame_.reset(wl_surface_frame(surface_.get()));
    static const wl_callback_listener listener = {
        .done =
            [](void* data, wl_callback*, std::uint32_t) {
              auto* self = static_cast<Output*>(data);
              self->frame_.reset();
              self->Commit();
            },
    };
    wl_callback_add_listener(frame_.get(), &listener, this);
    wl_surface_attach(surface_.get(), draft_->proxy, 0, 0);
    for (const Rect& r : damage_) {
      wl_surface_damage_buffer(surface_.get(), r.left, r.top, r.Width(), r.Height());
    }
    damage_.clear();
    draft_->busy = true;
    draft_ = nullptr;
    wl_surface_commit(surface_.get());
    ++commits_;
  }

  void Close() {
    draft_ = nullptr;
    frame_.reset();
    layer_.reset();
    toplevel_.reset();
    xdg_surface_.reset();
    surface_.reset();
    buffers_.reset();
  }

  Owned<wl_output> proxy_;
  std::uint32_t global_;
  bool told_ = false;  // the output has sent its first "done"
  bool made_ = false;
  int scale_ = 1;
  wl_shm* shm_ = nullptr;
  Owned<wl_surface> surface_;
  Owned<zwlr_layer_surface_v1> layer_;
  Owned<xdg_surface> xdg_surface_;
  Owned<xdg_toplevel> toplevel_;
  int pending_width_ = 0;  // the toplevel's size until its surface's configure applies it
  int pending_height_ = 0;
  Owned<wl_callback> frame_;
  std::unique_ptr<Buffers> buffers_;
  Buffer* draft_ = nullptr;  // painted since its last commit, or chosen to be
  std::vector<Rect> damage_;
  std::optional<BubbleRects> bubbles_;
  std::vector<Rect> uncovered_;  // working space of Tick
  bool tick_due_ = false;
  long long ticks_ = 0;
  long long commits_ = 0;
};

struct Client {
  Owned<wl_compositor> compositor;
  Owned<wl_shm> shm;
  Owned<zwlr_layer_shell_v1> layer_shell;
  Owned<xdg_wm_base> wm_base;
  std::vector<std::unique_ptr<Output>> outputs;
  bool ready = false;  // the globals are known: surfaces may be made

  void MakeSurfaces() {
    if (!ready) return;
    for (auto& output : outputs) {
      if (output->Told() && !output->Made()) {
        output->MakeSurface(compositor.get(), layer_shell.get(), wm_base.get(), shm.get());
      }
    }
  }
};

const wl_registry_listener kRegistryListener = {
    .global =
        [](void* data, wl_registry* registry, std::uint32_t name, const char* interface,
           std::uint32_t version) {
          auto* client = static_cast<Client*>(data);
          const std::string kind = interface;
          if (kind == wl_compositor_interface.name && version >= kCompositorVersion) {
            client->compositor.reset(Bind<wl_compositor>(registry, name, &wl_compositor_interface,
                                                         version, kCompositorVersion));
          } else if (kind == wl_shm_interface.name) {
            client->shm.reset(Bind<wl_shm>(registry, name, &wl_shm_interface, version, 1));
          } else if (kind == zwlr_layer_shell_v1_interface.name) {
            client->layer_shell.reset(Bind<zwlr_layer_shell_v1>(
                registry, name, &zwlr_layer_shell_v1_interface, version, kLayerShellVersion));
          } else if (kind == xdg_wm_base_interface.name) {
            client->wm_base.reset(
                Bind<xdg_wm_base>(registry, name, &xdg_wm_base_interface, version, kWmBaseVersion));
            static const xdg_wm_base_listener listener = {
                .ping = [](void*, xdg_wm_base* base,
                           std::uint32_t serial) { xdg_wm_base_pong(base, serial); },
            };
            xdg_wm_base_add_listener(client->wm_base.get(), &listener, nullptr);
          } else if (kind == wl_output_interface.name && version >= kOutputVersion) {
            client->outputs.push_back(std::make_unique<Output>(
                Bind<wl_output>(registry, name, &wl_output_interface, version, kOutputVersion),
                name));
          }
        },
    .global_remove =
        [](void* data, wl_registry*, std::uint32_t name) {
          std::erase_if(static_cast<Client*>(data)->outputs,
                        [&](const auto& output) { return output->Global() == name; });
        },
};

int Run(wl_display* display, int signals) {
  Client client;
  const Owned<wl_registry> registry(wl_display_get_registry(display));
  wl_registry_add_listener(registry.get(), &kRegistryListener, &client);
  // The first round trip names the globals, the second brings what the outputs tell.
  for (int trip = 0; trip < 2; ++trip) Dispatched(wl_display_roundtrip(display));
  if (!client.compositor || !client.shm || (!client.layer_shell && !client.wm_base)) {
    throw std::runtime_error("the compositor lacks wl_compositor 4, wl_shm or a shell");
  }
  client.ready = true;
  client.MakeSurfaces();

  const OwnedFd timer = TickTimer();
  const auto start = std::chrono::steady_clock::now();

  while (true) {
    while (wl_display_prepare_read(display) != 0) Dispatched(wl_display_dispatch_pending(display));
    short events = POLLIN;
    if (wl_display_flush(display) < 0) {
      if (errno != EAGAIN) {
        wl_display_cancel_read(display);
        throw std::runtime_error("lost the compositor");
      }
      events |= POLLOUT;
    }
    pollfd fds[3] = {{wl_display_get_fd(display), events, 0},
                     {timer.Get(), POLLIN, 0},
                     {signals, POLLIN, 0}};
    if (poll(fds, 3, -1) < 0 && errno != EINTR) {
      wl_display_cancel_read(display);
      Fail("cannot wait");
    }
    if ((fds[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
      if (wl_display_read_events(display) < 0) throw std::runtime_error("lost the compositor");
    } else {
      wl_display_cancel_read(display);
    }
    Dispatched(wl_display_dispatch_pending(display));
    if ((fds[2].revents & POLLIN) != 0) {
      const std::chrono::duration<double> ran = std::chrono::steady_clock::now() - start;
      for (std::size_t i = 0; i < client.outputs.size(); ++i) {
        const Output& output = *client.outputs[i];
        std::fprintf(stderr,
                     "wayland-baseline: %lld ticks in %.3f s, %lld commits, on output %zu\n",
                     output.Ticks(), ran.count(), output.Commits(), i + 1);
      }
      return 0;
    }
    client.MakeSurfaces();  // for outputs that came since
    const bool fired = (fds[1].revents & POLLIN) != 0;
    if (fired) {
      std::uint64_t expirations = 0;
      [[maybe_unused]] const auto ignored = read(timer.Get(), &expirations, sizeof expirations);
    }
    for (auto& output : client.outputs) output->Tick(fired);
  }
}

}  // namespace

int main() {
  return Main("wayland-baseline", [](int signals) {
    const std::unique_ptr<wl_display, decltype(&wl_display_disconnect)> display(
        wl_display_connect(nullptr), &wl_display_disconnect);
    if (display == nullptr) throw std::runtime_error("no Wayland display");
    return Run(display.get(), signals);
  });
}
