#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "ui/runtime/input_codes.hpp"
#include "ui/c_api/parked_error.hpp"
#include "ui/runtime/runtime.hpp"
#include "ui/savers/saver_set.hpp"
#include "ui/wayland/surface_painter.hpp"
#include "ui/wayland/wl_handles.hpp"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace tavik::ui::wayland {

// The globals that a saver's surface is made from. The backend owns them.
struct Globals {
  wl_display* display = nullptr;
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  // Both or neither: with them, at scale 1, the compositor composes the bubbles.
  wl_subcompositor* subcompositor = nullptr;
  zwlr_layer_shell_v1* layer_shell = nullptr;  // null where the compositor has no layer shell
  xdg_wm_base* wm_base = nullptr;
  // Both or neither make a saver draw at the output's device size at a fractional scale.
  wp_viewporter* viewporter = nullptr;
  wp_fractional_scale_manager_v1* fractional_scale = nullptr;
};

// What the compositor has told about one output so far.
struct OutputInfo {
  std::string name;  // its connector name where the compositor gives one
  int scale = 1;
  int mode_width = 0;  // the current mode, in device pixels
  int mode_height = 0;
};

// One output's stage in the backend's saver set: a surface covering the output and its painter,
// whose size in buffer pixels is the screen of the output's saver. A buffer pixel is a
// device pixel at every scale, so that each image pixel is shown as one: where the compositor
// tells a preferred fractional scale and has a viewporter, the buffer is the surface's size at
// that scale, shown through a viewport at the surface's own size; elsewhere it is the surface's
// size at the output's whole-number scale, which the buffer scale undoes. On a compositor with
// the layer shell the surface is an overlay layer over the whole output that takes the keyboard;
// elsewhere it is a fullscreen toplevel on that output.
//
// How the frames reach the surface is the painter's (surface_painter.hpp), chosen at each build:
// where a surface pixel is a device pixel (scale 1) and the compositor has subsurfaces and a
// viewporter, the compositor composes the bubbles, each a subsurface placed at its exact pixel;
// elsewhere (other scales, where a subsurface's position steps by more than a device pixel or
// by a fraction of one) the saver paints whole-output buffers itself. The frames are the same.
//
// The surface is shown once the compositor has configured it: a painter of its size is made
// (Built), its first buffer (the navy ground) goes up, and once the compositor has presented it
// the saver may be seen (Presented), with the pointer's place if it has entered the surface by
// then. Input comes from the backend's seat, its positions made buffer pixels here.
//
// A compositor asks for a surface's next frame only while it shows it: once the frame that was
// committed has gone unasked for a few ticks (the output off, the surface hidden, the compositor
// asleep), nobody sees the saver (Unseen), which the set pauses until the compositor asks again;
// meanwhile the painter lets go of what it can make again, and once the compositor asks again
// the whole screen is to be painted anew (TakeRepaint).
class OutputSaver final : public Stage {
 public:
  OutputSaver(const Globals& globals, wl_output* output, const OutputInfo& info);
  ~OutputSaver() override;
  OutputSaver(const OutputSaver&) = delete;
  OutputSaver& operator=(const OutputSaver&) = delete;

  wl_surface* Surface() const { return surface_.get(); }
  const std::string& Name() const { return info_.name; }
  // The compositor closed the surface: the output went, or the compositor wants the saver gone.
  bool Closed() const { return closed_; }
  // The output told something new about itself; a new scale makes a new screen.
  void OutputChanged(const OutputInfo& info);

  // One turn of the loop: a new size is built once the compositor has told the rest of its burst.
  void Turn();
  // Whether a canvas of a new size has been built since the last asking: its saver is made again.
  bool TakeBuilt();
  // The size of the canvas in buffer pixels, the screen of its saver; none before the first.
  bool HasCanvas() const { return painter_ != nullptr; }
  Rect Area() const;
  // The compositor has presented the canvas's first buffer: its saver may be seen.
  bool Presented() const { return presented_; }
  // Nobody sees what was committed last.
  bool Unseen(Runtime::Time now);
  // Whether the screen is to be painted whole again, once: seen again after the painter let go.
  bool TakeRepaint() { return std::exchange(repaint_, false); }

  // The canvas, while it may take a paint: none while the compositor holds every buffer, while
  // a new size waits to be built, or once the surface is closed.
  Canvas* Ready() override;
  // Commits what was painted, if the surface may take a commit.
  void Painted() override { Commit(); }

  // Input, in the compositor's surface coordinates, made buffer pixels. Where the pointer
  // enters, with the buttons and modifiers held; a movement, unless it is to the place the
  // pointer already had; where the pointer is now, for a button (0,0 before it came); and the
  // saver's first position when it is shown.
  PointerState PointerEntered(wl_fixed_t x, wl_fixed_t y, const PointerState& held);
  std::optional<PointerState> PointerMoved(wl_fixed_t x, wl_fixed_t y, const PointerState& held);
  PointerState PointerAt() const { return pointer_at_.value_or(PointerState{}); }
  PointerState FirstPosition() const;
  int ToPixels(wl_fixed_t coordinate) const;

  // An error raised while the compositor's events were handled.
  std::exception_ptr TakeError() { return error_.Take(); }

 private:
  template <typename Handler>
  static void Guarded(void* data, Handler handler);

  static const zwlr_layer_surface_v1_listener kLayerListener;
  static const xdg_surface_listener kXdgSurfaceListener;
  static const xdg_toplevel_listener kToplevelListener;
  static const wl_callback_listener kFrameListener;
  static const wl_callback_listener kSettleListener;
  static const wp_fractional_scale_v1_listener kFractionalScaleListener;

  // The compositor has settled the surface's size, in surface coordinates (0: its choice).
  void Configured(int width, int height);
  // The surface's size in surface coordinates, and its buffer's for the scale.
  void SurfaceSize(int& width, int& height) const;
  void DeviceSize(int& width_px, int& height_px) const;
  void SetBufferScale();
  // A new saver and canvas at the surface's present size and scale, its first buffer committed.
  void Build();
  // The compositor's preferred scale for the surface, in 120ths.
  void PreferredScale(int scale_120);
  // Whether buffers go through the viewport at the preferred fractional scale.
  bool Fractional() const { return viewport_ != nullptr && scale_120_ > 0; }
  // Whether the compositor can place each bubble at its exact device pixel.
  bool Placing() const;
  // Device pixels (or buffer pixels) of a length in surface coordinates, and back.
  int ToDevice(int surface_length) const;
  int ToSurface(int device_length) const;
  void FramePresented();
  void Commit();

  const Globals& globals_;
  OutputInfo info_;
  Owned<wl_surface> surface_;
  Owned<zwlr_layer_surface_v1> layer_surface_;
  Owned<xdg_surface> xdg_surface_;
  Owned<xdg_toplevel> toplevel_;
  Owned<wl_callback> frame_;
  Runtime::Time committed_at_{};  // when the frame that frame_ waits for was committed
  Owned<wp_viewport> viewport_;
  Owned<wp_fractional_scale_v1> fractional_scale_;
  int scale_120_ = 0;  // the preferred scale in 120ths, 0 until the compositor tells one
  int pending_width_ = 0;  // the toplevel's size until its surface's configure applies it
  int pending_height_ = 0;
  int width_ = 0;  // the size the compositor last settled, in surface coordinates
  int height_ = 0;

  // Made again whenever the output's size changes: a new screen for a new saver.
  std::unique_ptr<SurfacePainter> painter_;
  bool built_ = false;  // since TakeBuilt last asked
  bool presented_ = false;  // the compositor presented the painter's first picture
  bool paused_ = false;  // unseen, the painter's buffers let go of
  bool repaint_ = false;  // since TakeRepaint last asked
  bool closed_ = false;
  // A size that differs from the canvas's is to be built once the compositor has told the
  // rest of the burst it came in: it has answered the round trip `settle_`.
  bool rebuild_ = false;
  bool settled_ = false;
  Owned<wl_callback> settle_;
  // Where the compositor last put the pointer on this surface, in buffer pixels.
  std::optional<PointerState> pointer_at_;
  ParkedError error_;
};

}  // namespace tavik::ui::wayland
