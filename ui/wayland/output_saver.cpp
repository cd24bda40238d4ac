#include "ui/wayland/output_saver.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "ui/runtime/clock.hpp"
#include "ui/runtime/design.hpp"
#include "ui/paint/sprite_images.hpp"
#include "ui/wayland/shm_canvas.hpp"
#include "ui/wayland/subsurface_canvas.hpp"

namespace tavik::ui::wayland {

namespace {

// The first position the saver is given when the pointer has not entered its surface by the
// time it is shown: no pointer on the surface can be there, so any real movement differs.
constexpr PointerState kNowhere{-1, -1, 0, 0};

// How long a committed frame may go unasked for before the saver takes it that nobody sees it.
// A compositor that shows the surface asks within a refresh or two; a busy one may take a few.
constexpr Runtime::Time kUnseenAfter = 8 * kTickPeriod;

OutputSaver* Self(void* data) { return static_cast<OutputSaver*>(data); }

}  // namespace

// Events arrive through the C library, which no exception may cross: an error is kept until the
// backend's loop picks it up.
template <typename Handler>
void OutputSaver::Guarded(void* data, Handler handler) {
  OutputSaver* self = Self(data);
  self->error_.Guard([&] { handler(*self); });
}

const zwlr_layer_surface_v1_listener OutputSaver::kLayerListener = {
    .configure =
        [](void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t width,
           std::uint32_t height) {
          zwlr_layer_surface_v1_ack_configure(layer, serial);
          Guarded(data, [&](OutputSaver& self) {
            self.Configured(static_cast<int>(width), static_cast<int>(height));
          });
        },
    .closed = [](void* data, zwlr_layer_surface_v1*) { Self(data)->closed_ = true; },
};

const xdg_surface_listener OutputSaver::kXdgSurfaceListener = {
    .configure =
        [](void* data, xdg_surface* surface, std::uint32_t serial) {
          xdg_surface_ack_configure(surface, serial);
          Guarded(data, [](OutputSaver& self) {
            self.Configured(self.pending_width_, self.pending_height_);
          });
        },
};

const xdg_toplevel_listener OutputSaver::kToplevelListener = {
    .configure =
        [](void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array*) {
          Self(data)->pending_width_ = width;
          Self(data)->pending_height_ = height;
        },
    .close = [](void* data, xdg_toplevel*) { Self(data)->closed_ = true; },
    .configure_bounds = [](void*, xdg_toplevel*, std::int32_t, std::int32_t) {},
    .wm_capabilities = [](void*, xdg_toplevel*, wl_array*) {},
};

const wl_callback_listener OutputSaver::kFrameListener = {
    .done =
        [](void* data, wl_callback*, std::uint32_t) {
          Guarded(data, [](OutputSaver& self) { self.FramePresented(); });
        },
};

const wl_callback_listener OutputSaver::kSettleListener = {
    .done =
        [](void* data, wl_callback*, std::uint32_t) {
          Self(data)->settle_.reset();
          Self(data)->settled_ = true;
        },
};

const wp_fractional_scale_v1_listener OutputSaver::kFractionalScaleListener = {
    .preferred_scale =
        [](void* data, wp_fractional_scale_v1*, std::uint32_t scale) {
          Guarded(data, [&](OutputSaver& self) {
            self.PreferredScale(static_cast<int>(std::min<std::uint32_t>(scale, 120 * 1024)));
          });
        },
};

OutputSaver::OutputSaver(const Globals& globals, wl_output* output, const OutputInfo& info)
    : globals_(globals), info_(info), surface_(wl_compositor_create_surface(globals.compositor)) {
  if (info_.scale < 1) info_.scale = 1;
  if (globals_.viewporter != nullptr && globals_.fractional_scale != nullptr) {
    viewport_.reset(wp_viewporter_get_viewport(globals_.viewporter, surface_.get()));
    fractional_scale_.reset(wp_fractional_scale_manager_v1_get_fractional_scale(
        globals_.fractional_scale, surface_.get()));
    wp_fractional_scale_v1_add_listener(fractional_scale_.get(), &kFractionalScaleListener, this);
  }
  if (globals_.layer_shell != nullptr) {
    layer_surface_.reset(zwlr_layer_shell_v1_get_layer_surface(
        globals_.layer_shell, surface_.get(), output, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY,
        "tavik"));
    zwlr_layer_surface_v1_set_size(layer_surface_.get(), 0, 0);
    zwlr_layer_surface_v1_set_anchor(
        layer_surface_.get(),
        ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
            ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    // Nothing makes room for the saver, and it takes the keyboard for as long as it is there.
    zwlr_layer_surface_v1_set_exclusive_zone(layer_surface_.get(), -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(
        layer_surface_.get(), ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
    zwlr_layer_surface_v1_add_listener(layer_surface_.get(), &kLayerListener, this);
  } else {
    xdg_surface_.reset(xdg_wm_base_get_xdg_surface(globals_.wm_base, surface_.get()));
    xdg_surface_add_listener(xdg_surface_.get(), &kXdgSurfaceListener, this);
    toplevel_.reset(xdg_surface_get_toplevel(xdg_surface_.get()));
    xdg_toplevel_add_listener(toplevel_.get(), &kToplevelListener, this);
    xdg_toplevel_set_title(toplevel_.get(), "Form1");
    xdg_toplevel_set_app_id(toplevel_.get(), "tavik");
    xdg_toplevel_set_fullscreen(toplevel_.get(), output);
  }
  // The first commit carries no buffer: it asks the compositor for the surface's size.
  wl_surface_commit(surface_.get());
}

OutputSaver::~OutputSaver() {
  // The role goes before its surface, and the buffers after the surface that showed them.
  settle_.reset();
  frame_.reset();
  fractional_scale_.reset();
  viewport_.reset();
  toplevel_.reset();
  xdg_surface_.reset();
  layer_surface_.reset();
  surface_.reset();
  painter_.reset();
}

void OutputSaver::OutputChanged(const OutputInfo& info) {
  const int old_scale = info_.scale;
  info_ = info;
  if (info_.scale < 1) info_.scale = 1;
  if (info_.scale != old_scale && !Fractional() && painter_ != nullptr) Configured(width_, height_);
}

void OutputSaver::PreferredScale(int scale_120) {
  if (scale_120 <= 0 || scale_120 == scale_120_) return;
  scale_120_ = scale_120;
  if (viewport_ != nullptr && painter_ != nullptr) Configured(width_, height_);
}

int OutputSaver::ToDevice(int surface_length) const {
  if (!Fractional()) return surface_length * info_.scale;
  // The surface's size times the scale, to the nearest pixel, halves away from zero.
  return static_cast<int>((static_cast<long long>(surface_length) * scale_120_ + 60) / 120);
}

int OutputSaver::ToSurface(int device_length) const {
  if (!Fractional()) return device_length / info_.scale;
  return static_cast<int>((static_cast<long long>(device_length) * 120 + scale_120_ / 2) /
                          scale_120_);
}

void OutputSaver::Configured(int width, int height) {
  width_ = width;
  height_ = height;
  int width_px = 0;
  int height_px = 0;
  DeviceSize(width_px, height_px);
  if (painter_ != nullptr && painter_->Width() == width_px && painter_->Height() == height_px &&
      painter_->Places() == Placing()) {
    // The size in pixels stays: only how the surface maps them changes, with the next commit.
    rebuild_ = false;
    settle_.reset();
    SetBufferScale();
    return;
  }
  if (painter_ == nullptr) {
    Build();
    return;
  }
  // A change of mode or scale seldom comes alone: of a burst of them only the last is built.
  // The compositor tells a burst before it answers a round trip asked after its first change,
  // so the new size is built once the answer to one asked after the last change has come; the
  // loop goes on serving signals and input meanwhile.
  rebuild_ = true;
  settled_ = false;
  settle_.reset(wl_display_sync(globals_.display));
  wl_callback_add_listener(settle_.get(), &kSettleListener, this);
}

void OutputSaver::SurfaceSize(int& width, int& height) const {
  width = width_;
  height = height_;
  if (width <= 0 || height <= 0) {
    // The compositor leaves the size to us: the output's, in surface coordinates.
    width = ToSurface(info_.mode_width);
    height = ToSurface(info_.mode_height);
  }
  if (width <= 0 || height <= 0) throw std::runtime_error("the compositor gives the saver no size");
}

void OutputSaver::DeviceSize(int& width_px, int& height_px) const {
  SurfaceSize(width_px, height_px);
  width_px = ToDevice(width_px);
  height_px = ToDevice(height_px);
}

void OutputSaver::SetBufferScale() {
  // Bubbles keep their size in device pixels, whatever the output's scale. Both requests wait
  // for the next commit, which brings a buffer of the size they ask for.
  if (Fractional()) {
    int width = 0;
    int height = 0;
    SurfaceSize(width, height);
    wl_surface_set_buffer_scale(surface_.get(), 1);
    wp_viewport_set_destination(viewport_.get(), width, height);
  } else {
    wl_surface_set_buffer_scale(surface_.get(), info_.scale);
  }
}

bool OutputSaver::Placing() const {
  if (globals_.subcompositor == nullptr || globals_.viewporter == nullptr) return false;
  return Fractional() ? scale_120_ == 120 : info_.scale == 1;
}

void OutputSaver::Build() {
  rebuild_ = false;
  settle_.reset();
  int width_px = 0;
  int height_px = 0;
  DeviceSize(width_px, height_px);
  // A new size is a new screen: the saver starts again on it, as a window made for it would.
  painter_.reset();
  presented_ = false;
  paused_ = false;
  repaint_ = false;
  built_ = true;
  if (Placing()) {
    painter_ = std::make_unique<SubsurfaceCanvas>(
        SubsurfaceGlobals{globals_.compositor, globals_.subcompositor, globals_.viewporter,
                          globals_.shm},
        surface_.get(), width_px, height_px, SpriteImages());
  } else {
    painter_ = std::make_unique<ShmCanvas>(globals_.shm, width_px, height_px, SpriteImages());
  }
  SetBufferScale();
  // Nothing shows through the saver: a compositor need not draw what lies under it.
  int width = 0;
  int height = 0;
  SurfaceSize(width, height);
  const Owned<wl_region> opaque(wl_compositor_create_region(globals_.compositor));
  wl_region_add(opaque.get(), 0, 0, width, height);
  wl_surface_set_opaque_region(surface_.get(), opaque.get());
  painter_->Ground(kNavy);
  Commit();
}

void OutputSaver::Commit() {
  if (frame_ != nullptr || painter_ == nullptr || !painter_->HasChanges() || closed_) return;
  frame_.reset(wl_surface_frame(surface_.get()));
  wl_callback_add_listener(frame_.get(), &kFrameListener, this);
  committed_at_ = Now();
  painter_->Attach(surface_.get());
  wl_surface_commit(surface_.get());
}

void OutputSaver::FramePresented() {
  frame_.reset();
  presented_ = true;
  // What waits to be committed goes with this turn's paint by the set, which comes before the
  // loop waits again: a tick that falls due then joins it, rather than want a buffer of its own
  // at once.
}

void OutputSaver::Turn() {
  // Until the new size is built nothing is committed: the old buffer does not fit it.
  if (!closed_ && rebuild_ && settled_) Build();
}

bool OutputSaver::TakeBuilt() { return std::exchange(built_, false); }

Rect OutputSaver::Area() const {
  return painter_ != nullptr ? Rect{0, 0, painter_->Width(), painter_->Height()} : Rect{};
}

Canvas* OutputSaver::Ready() {
  // Both buffers with the compositor: the release that frees one wakes the loop, and the tick
  // that fell due meanwhile comes then, late but not queued.
  if (painter_ == nullptr || closed_ || rebuild_ || !painter_->CanPaint()) return nullptr;
  return &painter_->Target();
}

bool OutputSaver::Unseen(Runtime::Time now) {
  // Before it is presented the saver is not shown: it waits for its first frame in any case.
  const bool unseen = presented_ && frame_ != nullptr && now - committed_at_ >= kUnseenAfter;
  if (unseen && !paused_) {
    paused_ = true;
    painter_->LetGo();
  } else if (!unseen && paused_) {
    // Seen again: what the painter let go of is made again, all of it.
    paused_ = false;
    repaint_ = true;
  }
  return unseen;
}

PointerState OutputSaver::FirstPosition() const { return pointer_at_.value_or(kNowhere); }

int OutputSaver::ToPixels(wl_fixed_t coordinate) const {
  const double scale = Fractional() ? scale_120_ / 120.0 : info_.scale;
  return static_cast<int>(std::floor(wl_fixed_to_double(coordinate) * scale));
}

PointerState OutputSaver::PointerEntered(wl_fixed_t x, wl_fixed_t y, const PointerState& held) {
  pointer_at_ = PointerState{ToPixels(x), ToPixels(y), held.buttons, held.shift};
  return *pointer_at_;
}

std::optional<PointerState> OutputSaver::PointerMoved(wl_fixed_t x, wl_fixed_t y,
                                                      const PointerState& held) {
  const PointerState at{ToPixels(x), ToPixels(y), held.buttons, held.shift};
  // A report of the place the pointer already had is no movement.
  if (pointer_at_ && pointer_at_->x == at.x && pointer_at_->y == at.y) return std::nullopt;
  pointer_at_ = at;
  return at;
}

}  // namespace tavik::ui::wayland
