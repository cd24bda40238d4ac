#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "ui/input_codes.hpp"
#include "ui/parked_error.hpp"
#include "ui/runtime.hpp"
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

// One saver on one output: a surface covering the output, with its own frmTavik whose screen is
// that output in buffer pixels, its own pointer counter and its own canvas. A buffer pixel is a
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
// The surface is shown once the compositor has configured it: the saver loads, its first buffer
// (the navy ground) goes up, and when the compositor has presented it the saver is shown, with
// the pointer's place if it has entered the surface by then. Input comes from the backend's seat.
//
// A compositor asks for a surface's next frame only while it shows it: once the frame that was
// committed has gone unasked for a few ticks (the output off, the surface hidden, the compositor
// asleep), the saver stops ticking and painting, and sets no timer, until the compositor asks
// again; then it goes on from where its bubbles were, with one tick, not the ones it missed.
// Meanwhile its painter lets go of what it can make again. Input reaches it all the while.
class OutputSaver {
 public:
  OutputSaver(const Globals& globals, wl_output* output, const OutputInfo& info);
  ~OutputSaver();
  OutputSaver(const OutputSaver&) = delete;
  OutputSaver& operator=(const OutputSaver&) = delete;

  wl_surface* Surface() const { return surface_.get(); }
  const std::string& Name() const { return info_.name; }
  // The compositor closed the surface: the output went, or the compositor wants the saver gone.
  bool Closed() const { return closed_; }
  bool Unloaded() const { return runtime_ != nullptr && runtime_->Unloaded(); }
  bool PointerHidden() const { return pointer_ == nullptr || !pointer_->Visible(); }
  const Runtime* Saver() const { return runtime_.get(); }

  // The output told something new about itself; a new scale makes a new screen.
  void OutputChanged(const OutputInfo& info);

  // One turn of the loop: the tick if it is due, the paint, and the commit if the surface may
  // take one. Returns how long until the next tick is due; Time::max() while nothing the saver
  // committed can be seen, for the frame the compositor asks for wakes the loop.
  Runtime::Time Frame(Runtime::Time now);

  // Input, in the compositor's surface coordinates; the saver turns them into buffer pixels.
  void PointerEntered(wl_fixed_t x, wl_fixed_t y, const PointerState& held, Runtime::Time now);
  void PointerMoved(wl_fixed_t x, wl_fixed_t y, const PointerState& held);
  void Button(std::int16_t button, bool pressed, std::int16_t shift);
  void Wheel(std::int16_t shift);
  // A finger put down on the surface: a press of the left button where it came.
  void Touched(wl_fixed_t x, wl_fixed_t y, std::int16_t shift);
  void KeyDown(std::int16_t key_code, std::int16_t shift);

  void RestorePointer() noexcept;
  // An error the saver did not trap, raised while the compositor's events were handled.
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
  // Whether the compositor can place each bubble at its exact device pixel.
  bool Placing() const;
  // A new saver and canvas at the surface's present size and scale, its first buffer committed.
  void Build();
  // The compositor's preferred scale for the surface, in 120ths.
  void PreferredScale(int scale_120);
  // Whether buffers go through the viewport at the preferred fractional scale.
  bool Fractional() const { return viewport_ != nullptr && scale_120_ > 0; }
  // Device pixels (or buffer pixels) of a length in surface coordinates, and back.
  int ToDevice(int surface_length) const;
  int ToSurface(int device_length) const;
  void FramePresented();
  // Whether the saver waits, ticking no more, for the compositor to ask for its frame.
  bool Unseen(Runtime::Time now) const;
  void Show(Runtime::Time now);
  void Commit();
  int ToPixels(wl_fixed_t coordinate) const;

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

  // Made again whenever the output's size changes: a new window with the new screen.
  std::unique_ptr<CountingPointer> pointer_;
  std::unique_ptr<Runtime> runtime_;
  std::unique_ptr<SurfacePainter> painter_;
  bool shown_ = false;
  bool paused_ = false;  // unseen, the painter's buffers let go of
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
