/*
 * Plays the compositor's side of the Wayland protocol inside the test's process, so that a real
 * client can run against it over a socket pair. The calling thread serves the display's event loop
 * while the client runs on a second thread. Requests fill a surface's pending state, Commit makes
 * it current or caches it for the parent, and Present gives the buffer back, answers the frame
 * callbacks and calls the script, which can send input, idle events or a pause. Records of
 * surfaces and idle notifications outlive their protocol resources, whose pointers turn null when
 * the client destroys them.
 */
#include "tests/wayland/fake_compositor.hpp"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <sys/socket.h>

#include <atomic>
#include <exception>
#include <string>
#include <thread>

#include "ext-idle-notify-v1-server-protocol.h"
#include "kde-idle-server-protocol.h"
#include "ui/wayland/wayland_backend.hpp"
#include "viewporter-server-protocol.h"
#include "wlr-layer-shell-unstable-v1-server-protocol.h"

namespace tavik::ui::wayland::testing {

namespace {

// Holds for surface, subsurface, viewport and layer surface resources, which share one FakeSurface
// as their data. The cast is unchecked, so a resource bound from a global must go through
// Globals::Self instead.
FakeSurface* SurfaceOf(wl_resource* resource) {
  return static_cast<FakeSurface*>(wl_resource_get_user_data(resource));
}

// Serves any request that takes no arguments and ends its object. Destroying the resource also
// runs the destroy callback it was given, which is where the records learn that it is gone.
void Destroy(wl_client*, wl_resource* resource) { wl_resource_destroy(resource); }

// A region's contents mean nothing here but whether it is the empty one, which a surface's
// input region tells by its having been set at all.
void MakeRegion(wl_client* client, wl_resource* compositor, std::uint32_t id) {
  // Static because libwayland keeps the pointer to the table and does not copy it; a local table
  // would dangle once this function returned. The other request tables here are static for the
  // same reason.
  static const struct wl_region_interface implementation = {
      .destroy = Destroy,
      .add = [](wl_client*, wl_resource*, std::int32_t, std::int32_t, std::int32_t,
                std::int32_t) {},
      .subtract = [](wl_client*, wl_resource*, std::int32_t, std::int32_t, std::int32_t,
                     std::int32_t) {},
  };
  wl_resource* region =
      wl_resource_create(client, &wl_region_interface, wl_resource_get_version(compositor), id);
  wl_resource_set_implementation(region, &implementation, nullptr, nullptr);
}

}  // namespace

// The surface's rectangle at its current position. The viewport's destination wins over its
// source, and the source over the buffer: a 64x64 buffer with a 32x32 source shows as 32x32, and
// with a 48x48 destination as 48x48. Values of zero or below count as unset.
Rect FakeSurface::Shown() const {
  int width = current.buffer_width;
  int height = current.buffer_height;
  if (current.source[2] > 0) {
    // The source is kept in Wayland's fixed-point form, as the request delivered it; the
    // conversion drops any fraction of a pixel.
    width = wl_fixed_to_int(current.source[2]);
    height = wl_fixed_to_int(current.source[3]);
  }
  if (current.destination[0] > 0) {
    width = current.destination[0];
    height = current.destination[1];
  }
  return {x, y, x + width, y + height};
}

// Each global's binding: the compositor itself is what every resource's data points to.
struct FakeCompositor::Globals {
  // For resources bound from a global, whose data is the compositor passed to wl_global_create.
  // Surface-like resources hold a FakeSurface, and regions, keyboards and touches hold null.
  static FakeCompositor* Self(wl_resource* resource) {
    return static_cast<FakeCompositor*>(wl_resource_get_user_data(resource));
  }

  static void Compositor(wl_client* owner, void* data, std::uint32_t version,
                         std::uint32_t new_id) {
    static const struct wl_compositor_interface implementation = {
        .create_surface = [](wl_client* client, wl_resource* compositor,
                             std::uint32_t id) { Self(compositor)->Make(client, id); },
        .create_region = MakeRegion,
    };
    wl_resource* resource = wl_resource_create(owner, &wl_compositor_interface, version, new_id);
    wl_resource_set_implementation(resource, &implementation, data, nullptr);
  }

  static void Subcompositor(wl_client* owner, void* data, std::uint32_t version,
                            std::uint32_t new_id) {
    static const struct wl_subsurface_interface subsurface = {
        .destroy = Destroy,
        .set_position =
            [](wl_client*, wl_resource* resource, std::int32_t x, std::int32_t y) {
              // A subsurface's position belongs to its parent's state, so it waits in pending_x
              // and pending_y until Commit runs for the parent.
              FakeSurface* surface = SurfaceOf(resource);
              surface->pending_x = x;
              surface->pending_y = y;
            },
        .place_above = [](wl_client*, wl_resource*, wl_resource*) {
          ADD_FAILURE() << "the sprites' order is the order their subsurfaces were made in";
        },
        .place_below = [](wl_client*, wl_resource*, wl_resource*) {
          ADD_FAILURE() << "the sprites' order is the order their subsurfaces were made in";
        },
        .set_sync = [](wl_client*, wl_resource*) {},
        .set_desync = [](wl_client*, wl_resource*) {
          ADD_FAILURE() << "a desynchronized subsurface moves apart from its parent's commit";
        },
    };
    static const struct wl_subcompositor_interface implementation = {
        .destroy = Destroy,
        .get_subsurface =
            [](wl_client* client, wl_resource* manager, std::uint32_t id, wl_resource* child,
               wl_resource* parent) {
              FakeSurface* surface = SurfaceOf(child);
              // From here on Commit caches this surface's state for its parent, and Tops no longer
              // lists it.
              surface->parent = SurfaceOf(parent);
              surface->subsurface = wl_resource_create(client, &wl_subsurface_interface,
                                                       wl_resource_get_version(manager), id);
              wl_resource_set_implementation(
                  surface->subsurface, &subsurface, surface, [](wl_resource* resource) {
                    // The parent link stays, so a surface that loses its subsurface role drops out
                    // of Children without turning up among the Tops.
                    FakeSurface* gone = SurfaceOf(resource);
                    gone->subsurface = nullptr;
                  });
            },
    };
    wl_resource* resource =
        wl_resource_create(owner, &wl_subcompositor_interface, version, new_id);
    wl_resource_set_implementation(resource, &implementation, data, nullptr);
  }

  static void Viewporter(wl_client* owner, void* data, std::uint32_t version,
                         std::uint32_t new_id) {
    static const struct wp_viewport_interface viewport = {
        .destroy = Destroy,
        .set_source =
            [](wl_client*, wl_resource* resource, wl_fixed_t x, wl_fixed_t y, wl_fixed_t width,
               wl_fixed_t height) {
              // Written to the pending state, so a new crop shows no earlier than the surface's
              // next commit, together with the buffer attached for it.
              SurfaceState& state = SurfaceOf(resource)->pending;
              state.source[0] = x;
              state.source[1] = y;
              state.source[2] = width;
              state.source[3] = height;
            },
        .set_destination =
            [](wl_client*, wl_resource* resource, std::int32_t width, std::int32_t height) {
              SurfaceState& state = SurfaceOf(resource)->pending;
              state.destination[0] = width;
              state.destination[1] = height;
            },
    };
    static const struct wp_viewporter_interface implementation = {
        .destroy = Destroy,
        .get_viewport =
            [](wl_client* client, wl_resource* manager, std::uint32_t id, wl_resource* surface) {
              // The viewport has no record of its own: its resource points at the surface it crops
              // and scales, which is how its two requests find the state to change.
              wl_resource* resource = wl_resource_create(client, &wp_viewport_interface,
                                                         wl_resource_get_version(manager), id);
              wl_resource_set_implementation(resource, &viewport, SurfaceOf(surface), nullptr);
            },
    };
    wl_resource* resource = wl_resource_create(owner, &wp_viewporter_interface, version, new_id);
    wl_resource_set_implementation(resource, &implementation, data, nullptr);
  }

  static void LayerShell(wl_client* owner, void* data, std::uint32_t version,
                         std::uint32_t new_id) {
    static const struct zwlr_layer_shell_v1_interface implementation = {
        .get_layer_surface =
            [](wl_client* client, wl_resource* shell, std::uint32_t id, wl_resource* surface,
               wl_resource*, std::uint32_t, const char*) {
              // Size, anchor, margins and acknowledgements are accepted and ignored. The size a
              // client gets comes from the setup, in the configure event that Commit sends.
              static const struct zwlr_layer_surface_v1_interface layer = {
                  .set_size = [](wl_client*, wl_resource*, std::uint32_t, std::uint32_t) {},
                  .set_anchor = [](wl_client*, wl_resource*, std::uint32_t) {},
                  .set_exclusive_zone = [](wl_client*, wl_resource*, std::int32_t) {},
                  .set_margin = [](wl_client*, wl_resource*, std::int32_t, std::int32_t,
                                   std::int32_t, std::int32_t) {},
                  .set_keyboard_interactivity = [](wl_client*, wl_resource*, std::uint32_t) {},
                  .get_popup = [](wl_client*, wl_resource*, wl_resource*) {},
                  .ack_configure = [](wl_client*, wl_resource*, std::uint32_t) {},
                  .destroy = Destroy,
                  .set_layer = [](wl_client*, wl_resource*, std::uint32_t) {},
              };
              // The layer pointer marks the surface as one that Commit must configure, and Resize
              // and RemoveOutput send their events through it. The destroy callback clears it, so
              // Commit sends nothing to a layer surface that is gone.
              FakeSurface* target = SurfaceOf(surface);
              target->layer = wl_resource_create(client, &zwlr_layer_surface_v1_interface,
                                                 wl_resource_get_version(shell), id);
              wl_resource_set_implementation(target->layer, &layer, target,
                                             [](wl_resource* resource) {
                                               SurfaceOf(resource)->layer = nullptr;
                                             });
            },
        .destroy = Destroy,
    };
    wl_resource* resource =
        wl_resource_create(owner, &zwlr_layer_shell_v1_interface, version, new_id);
    wl_resource_set_implementation(resource, &implementation, data, nullptr);
  }

  static void Output(wl_client* owner, void* data, std::uint32_t version, std::uint32_t new_id) {
    static const struct wl_output_interface implementation = {.release = Destroy};
    // Every output is described from the same setup, so all of them have one size and scale.
    const FakeSetup& setup = static_cast<FakeCompositor*>(data)->setup_;
    wl_resource* resource = wl_resource_create(owner, &wl_output_interface, version, new_id);
    wl_resource_set_implementation(resource, &implementation, data, nullptr);
    wl_output_send_geometry(resource, 0, 0, 0, 0, WL_OUTPUT_SUBPIXEL_UNKNOWN, "", "",
                            WL_OUTPUT_TRANSFORM_NORMAL);
    // The mode is in physical pixels, while the configure sent by Commit carries the size divided
    // by the scale.
    wl_output_send_mode(resource, WL_OUTPUT_MODE_CURRENT, setup.width, setup.height, 60000);
    wl_output_send_scale(resource, setup.scale);
    // Closes the group: a client applies the geometry, mode and scale together once done arrives.
    wl_output_send_done(resource);
  }

  static void Seat(wl_client* owner, void* data, std::uint32_t version, std::uint32_t new_id) {
    static const struct wl_seat_interface implementation = {
        .get_pointer = [](wl_client*, wl_resource*, std::uint32_t) {},
        .get_keyboard =
            [](wl_client* c, wl_resource* seat, std::uint32_t n) {
              Device(c, seat, n, &wl_keyboard_interface, &FakeCompositor::keyboards_);
            },
        .get_touch =
            [](wl_client* c, wl_resource* seat, std::uint32_t n) {
              Device(c, seat, n, &wl_touch_interface, &FakeCompositor::touches_);
            },
        .release = Destroy,
    };
    // Capabilities go out as soon as the seat is bound, since a client waits for them before it
    // asks for a keyboard or a touch.
    auto* self = static_cast<FakeCompositor*>(data);
    wl_resource* resource = wl_resource_create(owner, &wl_seat_interface, version, new_id);
    wl_resource_set_implementation(resource, &implementation, data, nullptr);
    wl_seat_send_capabilities(resource, self->setup_.capabilities);
  }

  static void IdleNotifier(wl_client* owner, void* data, std::uint32_t version,
                           std::uint32_t new_id) {
    static const struct ext_idle_notifier_v1_interface implementation = {
        .destroy = Destroy,
        .get_idle_notification =
            [](wl_client* client, wl_resource* notifier, std::uint32_t id, std::uint32_t timeout,
               wl_resource* seat) {
              Self(notifier)->Notify(client, notifier, id, seat, timeout, false);
            },
    };
    wl_resource* resource =
        wl_resource_create(owner, &ext_idle_notifier_v1_interface, version, new_id);
    wl_resource_set_implementation(resource, &implementation, data, nullptr);
  }

  static void KdeIdle(wl_client* owner, void* data, std::uint32_t version, std::uint32_t new_id) {
    static const struct org_kde_kwin_idle_interface implementation = {
        .get_idle_timeout =
            [](wl_client* client, wl_resource* idle, std::uint32_t id, wl_resource* seat,
               std::uint32_t timeout) {
              // This protocol passes the seat before the timeout and the other one the timeout
              // before the seat. Notify takes them in one order, and the last argument records
              // which events to send later.
              Self(idle)->Notify(client, idle, id, seat, timeout, true);
            },
    };
    wl_resource* resource =
        wl_resource_create(owner, &org_kde_kwin_idle_interface, version, new_id);
    wl_resource_set_implementation(resource, &implementation, data, nullptr);
  }

  // A keyboard or a touch, whose one request is its release.
  static void Device(wl_client* c, wl_resource* seat, std::uint32_t n,
                     const wl_interface* interface,
                     std::vector<wl_resource*> FakeCompositor::*devices) {
    // One table can serve both interfaces because each has release as its single request, with the
    // same signature, so the dispatcher finds it in the first slot either way.
    static const struct wl_touch_interface release = {.release = Destroy};  // a keyboard's too
    wl_resource* resource = wl_resource_create(c, interface, wl_resource_get_version(seat), n);
    // The data is null because nothing reads it: input is sent by walking the device lists, not by
    // starting from a device.
    wl_resource_set_implementation(resource, &release, nullptr, nullptr);
    (Self(seat)->*devices).push_back(resource);
  }
};

// Advertises the globals the setup asks for. A client sees just these in its registry, so leaving
// one out makes it take the path for a compositor without that protocol.
FakeCompositor::FakeCompositor(const FakeSetup& setup, Script script)
    : setup_(setup), display_(wl_display_create()), script_(std::move(script)) {
  // Adds the shared-memory global; buffers made through it are the ones whose size the attach
  // request can read.
  wl_display_init_shm(display_);
  wl_global_create(display_, &wl_compositor_interface, 4, this, Globals::Compositor);
  // Subcompositor and viewporter come and go together, so no setup offers one without the other.
  if (setup_.subsurfaces) {
    wl_global_create(display_, &wl_subcompositor_interface, 1, this, Globals::Subcompositor);
    wl_global_create(display_, &wp_viewporter_interface, 1, this, Globals::Viewporter);
  }
  wl_global_create(display_, &zwlr_layer_shell_v1_interface, 4, this, Globals::LayerShell);
  wl_global_create(display_, &wl_seat_interface, 7, this, Globals::Seat);
  if (setup_.ext_idle) {
    wl_global_create(display_, &ext_idle_notifier_v1_interface, 1, this, Globals::IdleNotifier);
  }
  if (setup_.kde_idle) {
    wl_global_create(display_, &org_kde_kwin_idle_interface, 1, this, Globals::KdeIdle);
  }
  for (int i = 0; i < setup_.outputs; ++i) {
    // One global for each output, kept in order, so that RemoveOutput can withdraw a single output
    // by its index.
    outputs_.push_back(wl_global_create(display_, &wl_output_interface, 4, this, Globals::Output));
  }
}

FakeCompositor::~FakeCompositor() {
  // Clients go first: destroying them runs the destroy callbacks, which write into the surface and
  // notification records. Those are members, so they still exist while this body runs.
  wl_display_destroy_clients(display_);
  wl_display_destroy(display_);
}

// Makes both ends of a connection in this process and returns the client's end, which the caller
// must disconnect. The server's end goes to client_, which holds one client at a time.
wl_display* FakeCompositor::Connect() {
  int fds[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  client_.client = wl_client_create(display_, fds[0]);
  // Known gone however it goes: by the client's hanging up as much as by Leave.
  client_.gone.notify = [](wl_listener* listener, void*) {
    // The cast works because the listener is the first thing in ClientEnd, so both have the same
    // address. The null it leaves is what lets Leave be called for a client that has already gone.
    reinterpret_cast<ClientEnd*>(listener)->client = nullptr;
  };
  wl_client_add_destroy_listener(client_.client, &client_.gone);
  return wl_display_connect_to_fd(fds[1]);
}

// Serves the clients until the condition holds, or fails the test after 30 seconds. The condition
// is asked before every turn and once more at the end, so it must be cheap and free of side
// effects.
void FakeCompositor::ServeUntil(const std::function<bool()>& done) {
  const auto limit = Clock::now() + std::chrono::seconds(30);
  wl_event_loop* loop = wl_display_get_event_loop(display_);
  while (!done() && Clock::now() < limit) {
    // The end of a pause is noticed here because no request would announce it: a client waiting
    // for its frame callback sends nothing.
    if (held_since_ && Clock::now() >= *held_since_ + pause_) PauseOver();
    // Events sent by the script or by the last dispatch sit in a buffer until flushed. Without
    // this the client would wait for them while this side waits for the client.
    wl_display_flush_clients(display_);
    // The 20 ms bound keeps the loop turning when no request comes, so a finished client or a
    // pause that is over is noticed soon after.
    wl_event_loop_dispatch(loop, 20);
  }
  if (!done()) ADD_FAILURE() << "what the test waited for never came";
}

void FakeCompositor::Leave() {
  // Sends what is still buffered, so the client receives the events that came before the hang-up.
  wl_display_flush_clients(display_);
  if (client_.client != nullptr) wl_client_destroy(client_.client);
}

// Runs the work on a second thread because the client blocks on answers that this thread has to
// give. Returns once that thread has been joined, so what the work captured by reference outlives
// it.
void FakeCompositor::RunClient(const std::function<void()>& work) {
  std::atomic<bool> done = false;
  std::exception_ptr error;
  std::thread client([&] {
    try {
      work();
    } catch (...) {
      // An exception leaving a thread's function would terminate the process, so it is carried
      // over and reported after the join.
      error = std::current_exception();
    }
    // Set after a failure too, otherwise the loop would serve a client that had already ended
    // until the time limit. The error is stored first, so it is complete once done reads true.
    done = true;
  });
  const auto finished = [&] { return done.load(); };
  ServeUntil(finished);
  if (!done) {
    // The time limit has passed, which ServeUntil has reported. The join below would hang on a
    // client still waiting for events, so its connection is cut and the loop served until it gives
    // up.
    Leave();  // the client loses its compositor and ends
    wl_event_loop* loop = wl_display_get_event_loop(display_);
    while (!done) wl_event_loop_dispatch(loop, 20);
  }
  client.join();
  if (error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "the client failed: " << e.what();
    }
  }
}

// Runs the real backend against this compositor. Returns its exit status, which stays -1 if it
// threw, and whether at least one saver was unloaded; ticks_ gets the sum over the savers.
std::pair<int, bool> FakeCompositor::RunSaver() {
  wl_display* connection = Connect();
  int status = -1;
  bool unloaded = false;
  ticks_ = 0;
  const auto started = Clock::now();
  RunClient([&] {
    // The connection goes however the backend ends.
    const std::unique_ptr<wl_display, void (*)(wl_display*)> owned(connection,
                                                                   wl_display_disconnect);
    // Declared after the connection's owner and so destroyed before it: the backend can still use
    // the connection while it is torn down.
    WaylandBackend backend(connection, "the test's compositor");
    status = backend.Run();
    // Read while the backend is alive, as the savers are reached through it.
    for (const auto& [name, runtime] : backend.Savers()) {
      unloaded |= runtime->Unloaded();
      ticks_ += runtime->Ticks();
    }
  });
  // The run may end during a pause, before PauseOver has added it, so the open part is counted
  // here. A run of 10 s with dark_ at 3 s leaves 7 s in seen_.
  if (held_since_) dark_ += Clock::now() - *held_since_;
  seen_ = Clock::now() - started - dark_;
  return {status, unloaded};
}

std::uint32_t FakeCompositor::Serial() { return wl_display_next_serial(display_); }

// Top-level surfaces in the order they were made, including those whose resource is gone, so
// destroying one does not shift the indexes. A surface counts as a top until it is given a parent,
// so indexes settle once the subsurfaces are made.
std::vector<FakeSurface*> FakeCompositor::Tops() const {
  std::vector<FakeSurface*> tops;
  for (const auto& surface : surfaces_) {
    if (surface->parent == nullptr) tops.push_back(surface.get());
  }
  return tops;
}

// The live subsurfaces of one top, in creation order, which is also their stacking order because
// restacking fails the test. A child needs both its surface and its subsurface role; an index out
// of range throws.
std::vector<const FakeSurface*> FakeCompositor::Children(std::size_t index) const {
  const FakeSurface* parent = Tops().at(index);
  std::vector<const FakeSurface*> children;
  for (const auto& surface : surfaces_) {
    if (surface->parent == parent && surface->subsurface != nullptr &&
        surface->resource != nullptr) {
      children.push_back(surface.get());
    }
  }
  return children;
}

// A tap in the middle of the setup's size: a 1920x1080 setup gives 960,540. Down and up share
// touch id 1, and the frame event tells the client that the group is complete.
void FakeCompositor::TouchDown(std::size_t index) {
  for (wl_resource* touch : touches_) {
    wl_touch_send_down(touch, Serial(), 0, Tops().at(index)->resource, 1,
                       wl_fixed_from_int(setup_.width / 2), wl_fixed_from_int(setup_.height / 2));
    wl_touch_send_up(touch, Serial(), 0, 1);
    wl_touch_send_frame(touch);
  }
}

void FakeCompositor::KeyboardEnter(std::size_t index) {
  wl_array keys;
  // The enter event must carry an array of the keys held down; an initialized, empty one says that
  // there are none.
  wl_array_init(&keys);
  for (wl_resource* keyboard : keyboards_) {
    wl_keyboard_send_enter(keyboard, Serial(), Tops().at(index)->resource, &keys);
  }
  wl_array_release(&keys);
}

void FakeCompositor::KeyboardLeave(std::size_t index) {
  for (wl_resource* keyboard : keyboards_) {
    wl_keyboard_send_leave(keyboard, Serial(), Tops().at(index)->resource);
  }
}

// Takes the top surface and the output at one index as belonging together, so tops must have been
// made in output order. The layer surface must still exist, and an output can be removed once.
void FakeCompositor::RemoveOutput(std::size_t index) {
  zwlr_layer_surface_v1_send_closed(Tops().at(index)->layer);
  KeyboardLeave(index);
  wl_global_destroy(outputs_.at(index));
  // The slot is emptied, not erased, so the outputs behind it keep their indexes.
  outputs_[index] = nullptr;
}

// The size goes out as it is given, in the surface's own units. Unlike the first configure in
// Commit it is not divided by the scale, and the setup stays unchanged.
void FakeCompositor::Resize(std::size_t index, int width, int height) {
  zwlr_layer_surface_v1_send_configure(Tops().at(index)->layer, Serial(),
                                       static_cast<std::uint32_t>(width),
                                       static_cast<std::uint32_t>(height));
}

// Sends a press without a release and without giving focus; KeyboardEnter does the latter.
void FakeCompositor::Key() {
  for (wl_resource* keyboard : keyboards_) {
    wl_keyboard_send_key(keyboard, Serial(), 0, KEY_A, WL_KEYBOARD_KEY_STATE_PRESSED);
  }
}

// Stands for the user having been idle this long in total; no real time passes. With timeouts of
// 60,000 and 300,000 ms, two minutes notify the first, and a later call with five minutes just the
// second. A timeout equal to the elapsed time counts as reached.
void FakeCompositor::Idle(std::chrono::milliseconds elapsed) {
  for (const auto& notification : notifications_) {
    if (notification->resource == nullptr || notification->idle ||
        elapsed < std::chrono::milliseconds(notification->timeout)) {
      continue;
    }
    notification->idle = true;
    if (notification->kde) {
      org_kde_kwin_idle_timeout_send_idle(notification->resource);
    } else {
      ext_idle_notification_v1_send_idled(notification->resource);
    }
  }
}

void FakeCompositor::Resume() {
  for (const auto& notification : notifications_) {
    // A resume is owed just to those told of the idleness. Clearing the flag lets a later Idle
    // notify them again.
    if (notification->resource == nullptr || !notification->idle) continue;
    notification->idle = false;
    if (notification->kde) {
      org_kde_kwin_idle_timeout_send_resumed(notification->resource);
    } else {
      ext_idle_notification_v1_send_resumed(notification->resource);
    }
  }
}

// Includes notifications the client has released, which have a null resource, so a test can see
// the whole sequence of timeouts asked for. The pointers stay good as the list grows, because each
// record is allocated separately.
std::vector<const FakeIdleNotification*> FakeCompositor::IdleNotifications() const {
  std::vector<const FakeIdleNotification*> all;
  for (const auto& notification : notifications_) all.push_back(notification.get());
  return all;
}

// Makes one kind of record for both idle protocols, so Idle and Resume need a single list and look
// at the kde flag just to choose the event.
void FakeCompositor::Notify(wl_client* client, wl_resource* manager, std::uint32_t id,
                            wl_resource* seat, std::uint32_t timeout, bool kde) {
  static const struct ext_idle_notification_v1_interface notification = {.destroy = Destroy};
  // The watch lets a program's activity count by asking for a new timeout, never by this.
  static const struct org_kde_kwin_idle_timeout_interface kde_timeout = {
      .release = Destroy,
      .simulate_user_activity = [](wl_client*, wl_resource*) {
        ADD_FAILURE() << "the watch simulates no activity; it asks for a new timeout";
      },
  };
  auto made = std::make_unique<FakeIdleNotification>();
  made->kde = kde;
  made->timeout = timeout;
  made->seat = seat;
  made->resource = wl_resource_create(
      client, kde ? &org_kde_kwin_idle_timeout_interface : &ext_idle_notification_v1_interface,
      wl_resource_get_version(manager), id);
  wl_resource_set_implementation(
      made->resource, kde ? static_cast<const void*>(&kde_timeout) : &notification, made.get(),
      [](wl_resource* resource) {
        static_cast<FakeIdleNotification*>(wl_resource_get_user_data(resource))->resource =
            nullptr;
      });
  notifications_.push_back(std::move(made));
}

// Arms a pause that begins with the next commit of a mapped top surface, not with this call. When
// its time is up, PauseOver either presents what was held or runs the given function in place of
// that.
void FakeCompositor::Sleep(std::chrono::milliseconds pause,
                           std::function<void(FakeCompositor&)> instead) {
  asleep_ = true;
  pause_ = pause;
  instead_ = std::move(instead);
}

FakeSurface* FakeCompositor::Make(wl_client* owner, std::uint32_t new_id) {
  static const struct wl_surface_interface implementation = {
      .destroy = Destroy,
      .attach =
          [](wl_client*, wl_resource* resource, wl_resource* buffer, std::int32_t,
             std::int32_t) {
            FakeSurface* surface = SurfaceOf(resource);
            surface->pending.buffer = buffer;
            // Tells a commit after an attach of null, which removes the buffer, from a commit with
            // no attach, which keeps the one before.
            surface->attach_pending = true;
            // The size is read now, while the buffer is known to exist. A null buffer, or one not
            // from shared memory, leaves the last size standing.
            if (wl_shm_buffer* shm = buffer != nullptr ? wl_shm_buffer_get(buffer) : nullptr) {
              surface->pending.buffer_width = wl_shm_buffer_get_width(shm);
              surface->pending.buffer_height = wl_shm_buffer_get_height(shm);
            }
          },
      .damage = [](wl_client*, wl_resource*, std::int32_t, std::int32_t, std::int32_t,
                   std::int32_t) {},
      .frame =
          [](wl_client* client, wl_resource* resource, std::uint32_t id) {
            // Callbacks pile up on the surface itself rather than in its pending state, and stay
            // unanswered until Present, which is what paces a client that waits for them.
            SurfaceOf(resource)->frames.push_back(
                wl_resource_create(client, &wl_callback_interface, 1, id));
          },
      .set_opaque_region = [](wl_client*, wl_resource*, wl_resource*) {},
      .set_input_region =
          [](wl_client*, wl_resource* resource, wl_resource* region) {
            // A null region gives the surface back its default of taking input everywhere; any
            // region object is read as taking none.
            SurfaceOf(resource)->takes_input = region == nullptr;
          },
      .commit =
          [](wl_client*, wl_resource* resource) {
            FakeSurface* surface = SurfaceOf(resource);
            surface->compositor->Commit(*surface);
          },
      .set_buffer_transform = [](wl_client*, wl_resource*, std::int32_t) {},
      .set_buffer_scale = [](wl_client*, wl_resource*, std::int32_t) {},
      .damage_buffer = [](wl_client*, wl_resource*, std::int32_t, std::int32_t, std::int32_t,
                          std::int32_t) {},
      .offset = [](wl_client*, wl_resource*, std::int32_t, std::int32_t) {},
  };
  auto surface = std::make_unique<FakeSurface>();
  surface->compositor = this;
  // The record is owned by surfaces_ and not by the resource, so what a surface last showed can be
  // examined after the client has destroyed it.
  surface->resource = wl_resource_create(owner, &wl_surface_interface, 4, new_id);
  wl_resource_set_implementation(surface->resource, &implementation, surface.get(),
                                 [](wl_resource* resource) { SurfaceOf(resource)->resource = nullptr; });
  surfaces_.push_back(std::move(surface));
  return surfaces_.back().get();
}

// Latches the pending state. A subsurface stops at its cache; a top surface also applies its
// children's caches, gets its first configure if that is due, and is presented unless a pause
// holds it.
void FakeCompositor::Commit(FakeSurface& surface) {
  ++surface.commits;
  // What the request gave the surface goes with its commit; a synchronized subsurface's waits
  // for its parent's.
  SurfaceState& to = surface.parent != nullptr ? surface.cached : surface.current;
  if (surface.attach_pending) {
    to.buffer = surface.pending.buffer;
    to.buffer_width = surface.pending.buffer_width;
    to.buffer_height = surface.pending.buffer_height;
    surface.attach_pending = false;
  }
  // Copied on every commit, with no flag as for the buffer, because a viewport's values stay in
  // force until the client sets others.
  std::copy(std::begin(surface.pending.source), std::end(surface.pending.source), to.source);
  std::copy(std::begin(surface.pending.destination), std::end(surface.pending.destination),
            to.destination);
  if (surface.parent != nullptr) {
    surface.cached_commit = true;
    return;
  }
  // Children change in the same step as the parent, so position and contents never show apart. A
  // position applies even when the child committed nothing; its contents are replaced just when a
  // commit is cached.
  for (const auto& child : surfaces_) {
    if (child->parent != &surface || child->resource == nullptr) continue;
    if (child->cached_commit) child->current = child->cached;
    child->cached_commit = false;
    child->x = child->pending_x;
    child->y = child->pending_y;
  }
  // A layer surface must be told its size before it attaches a buffer, so its first commit is
  // answered with a configure. 3840x2160 at scale 2 becomes 1920x1080; later sizes come from
  // Resize.
  if (surface.layer != nullptr && !surface.configured) {
    surface.configured = true;
    zwlr_layer_surface_v1_send_configure(surface.layer, Serial(),
                                         static_cast<std::uint32_t>(setup_.width / setup_.scale),
                                         static_cast<std::uint32_t>(setup_.height / setup_.scale));
  }
  // Stays set afterwards, since Present clears the buffer pointer. A later commit with just a
  // frame request therefore still gets presented.
  if (surface.current.buffer != nullptr) surface.mapped = true;
  if (!surface.mapped) return;
  if (asleep_) {
    // The pause is timed from the first commit held back; further ones leave the start alone.
    // Their buffers and frame callbacks wait, so the client gets no sign that anything was shown.
    if (!held_since_) held_since_ = Clock::now();
    return;
  }
  Present(surface);
}

// Needs a hold in progress, which ServeUntil checks before calling. The held time goes into dark_,
// which RunSaver takes off the time the saver was seen.
void FakeCompositor::PauseOver() {
  dark_ += Clock::now() - *held_since_;
  held_since_.reset();
  // The replacement runs once and nothing is presented here. asleep_ is left as it is, so if still
  // set, the next commit starts another hold of the same length, which ends in presenting.
  if (instead_) {
    instead_(*this);
    instead_ = {};
    return;
  }
  asleep_ = false;
  // However many commits a surface made during the pause, it is presented once, with its latest
  // state.
  for (FakeSurface* surface : Tops()) {
    if (surface->resource != nullptr && surface->mapped) Present(*surface);
  }
}

void FakeCompositor::Present(FakeSurface& surface) {
  // Presented at once: the buffer read and given back, the frame callbacks done. What a
  // subsurface shows is read on every frame, so its buffer stays the compositor's.
  if (surface.current.buffer != nullptr) {
    wl_buffer_send_release(surface.current.buffer);
    // Forgotten once released, so a later commit without a new attach does not release the same
    // buffer twice.
    surface.current.buffer = nullptr;
  }
  for (wl_resource* frame : surface.frames) {
    wl_callback_send_done(frame, 0);
    // The done event ends a callback on the client's side, so the server's resource has to go with
    // it; the list is then cleared of the dead pointers.
    wl_resource_destroy(frame);
  }
  surface.frames.clear();
  ++surface.presented;
  // Called with the running total over all surfaces, starting at 1, so a script can act at a
  // chosen frame. It comes last because it may change the compositor or drop the client: the
  // buffer and callbacks are settled by then.
  script_(*this, ++presented_);
}

}  // namespace tavik::ui::wayland::testing
