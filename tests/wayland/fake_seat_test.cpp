// The Wayland backend against a compositor of the test's own (libwayland-server on a socket
// pair): what a seat tells the saver that no compositor here can be made to tell, a finger on
// the screen above all, and how the keyboard's coming and going is judged. The compositor
// offers what the saver needs and no more: outputs, a seat, shared memory, surfaces and the
// layer shell; it presents every frame at once, so the saver's frames pace the script, but for
// a while when its outputs are off.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <sys/socket.h>
#include <wayland-server.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ui/tick_schedule.hpp"
#include "ui/wayland/wayland_backend.hpp"
#include "wlr-layer-shell-unstable-v1-server-protocol.h"

namespace tavik::ui::wayland {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

class FakeCompositor;

struct Surface {
  FakeCompositor* compositor = nullptr;
  wl_resource* resource = nullptr;
  wl_resource* layer = nullptr;
  wl_resource* attached = nullptr;  // the buffer of the last commit
  std::vector<wl_resource*> frames;
  bool configured = false;
  int presented = 0;  // frames with a buffer
};

// The compositor, served on the test's thread while the saver runs on another.
class FakeCompositor {
 public:
  // On each frame the saver shows, with how many it has shown on all its surfaces.
  using Script = std::function<void(FakeCompositor&, int frames)>;
  using Clock = std::chrono::steady_clock;

  FakeCompositor(int outputs, std::uint32_t capabilities, Script script)
      : display_(wl_display_create()), capabilities_(capabilities), script_(std::move(script)) {
    wl_display_init_shm(display_);
    wl_global_create(display_, &wl_compositor_interface, 4, this, BindCompositor);
    wl_global_create(display_, &zwlr_layer_shell_v1_interface, 4, this, BindLayerShell);
    wl_global_create(display_, &wl_seat_interface, 7, this, BindSeat);
    for (int i = 0; i < outputs; ++i) {
      outputs_.push_back(wl_global_create(display_, &wl_output_interface, 4, this, BindOutput));
    }
  }
  ~FakeCompositor() {
    wl_display_destroy_clients(display_);
    wl_display_destroy(display_);
  }

  // Runs the saver against the compositor until its loop ends; fails the test if it has not
  // within the limit. Returns what Run returned, and whether a saver was unloaded by then.
  std::pair<int, bool> RunSaver() {
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    wl_client* client = wl_client_create(display_, fds[0]);
    std::atomic<bool> done = false;
    int status = -1;
    bool unloaded = false;
    ticks_ = 0;
    std::exception_ptr error;
    std::thread saver([&] {
      wl_display* connection = wl_display_connect_to_fd(fds[1]);
      try {
        WaylandBackend backend(connection, "the test's compositor");
        status = backend.Run();
        for (const auto& [name, runtime] : backend.Savers()) {
          unloaded |= runtime->Unloaded();
          ticks_ += runtime->Ticks();
        }
      } catch (...) {
        error = std::current_exception();
      }
      wl_display_disconnect(connection);
      done = true;
    });
    const auto started = Clock::now();
    const auto limit = started + std::chrono::seconds(30);
    wl_event_loop* loop = wl_display_get_event_loop(display_);
    while (!done && Clock::now() < limit) {
      if (held_since_ && Clock::now() >= *held_since_ + pause_) PauseOver();
      wl_display_flush_clients(display_);
      wl_event_loop_dispatch(loop, 20);
    }
    if (held_since_) dark_ += Clock::now() - *held_since_;
    seen_ = Clock::now() - started - dark_;
    if (!done) {
      ADD_FAILURE() << "the saver still runs";
      wl_client_destroy(client);  // the saver loses its compositor and ends
      while (!done) {
        wl_display_flush_clients(display_);
        wl_event_loop_dispatch(loop, 20);
      }
    }
    saver.join();
    if (error) {
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        ADD_FAILURE() << "the saver failed: " << e.what();
      }
    }
    return {status, unloaded};
  }

  // What the script does, on surface `index` in the order the saver made them.
  void TouchDown(std::size_t index) {
    for (wl_resource* touch : touches_) {
      wl_touch_send_down(touch, Serial(), 0, surfaces_.at(index)->resource, 1,
                         wl_fixed_from_int(kWidth / 2), wl_fixed_from_int(kHeight / 2));
      wl_touch_send_up(touch, Serial(), 0, 1);
      wl_touch_send_frame(touch);
    }
  }
  void KeyboardEnter(std::size_t index) {
    wl_array keys;
    wl_array_init(&keys);
    for (wl_resource* keyboard : keyboards_) {
      wl_keyboard_send_enter(keyboard, Serial(), surfaces_.at(index)->resource, &keys);
    }
    wl_array_release(&keys);
  }
  void KeyboardLeave(std::size_t index) {
    for (wl_resource* keyboard : keyboards_) {
      wl_keyboard_send_leave(keyboard, Serial(), surfaces_.at(index)->resource);
    }
  }
  // The output goes as a compositor lets one go: its saver's surface closed, the keyboard
  // leaving it, the output's global removed.
  void RemoveOutput(std::size_t index) {
    zwlr_layer_surface_v1_send_closed(surfaces_.at(index)->layer);
    KeyboardLeave(index);
    wl_global_destroy(outputs_.at(index));
    outputs_[index] = nullptr;
  }
  void Key() {
    for (wl_resource* keyboard : keyboards_) {
      wl_keyboard_send_key(keyboard, Serial(), 0, KEY_A, WL_KEYBOARD_KEY_STATE_PRESSED);
    }
  }
  // The outputs go off: from the saver's next commit on, for `pause`, the compositor reads no
  // buffer and asks for no frame; then it presents what came last and goes on, or, given
  // `instead`, stays dark and does that.
  void Sleep(std::chrono::milliseconds pause, std::function<void(FakeCompositor&)> instead = {}) {
    asleep_ = true;
    pause_ = pause;
    instead_ = std::move(instead);
  }
  std::size_t Surfaces() const { return surfaces_.size(); }
  // After RunSaver: the ticks its savers delivered, and for how long it showed them (from the
  // start to the end, but the time its outputs were off and held a commit of the saver's).
  long long Ticks() const { return ticks_; }
  double SeenSeconds() const { return std::chrono::duration<double>(seen_).count(); }

 private:
  static FakeCompositor* Self(wl_resource* resource) {
    return static_cast<FakeCompositor*>(wl_resource_get_user_data(resource));
  }
  std::uint32_t Serial() { return wl_display_next_serial(display_); }
  static void Destroy(wl_client*, wl_resource* resource) { wl_resource_destroy(resource); }

  static void BindCompositor(wl_client* owner, void* data, std::uint32_t version,
                             std::uint32_t new_id) {
    static const struct wl_compositor_interface implementation = {
        .create_surface = [](wl_client* client, wl_resource* compositor,
                             std::uint32_t id) { Self(compositor)->CreateSurface(client, id); },
        .create_region = [](wl_client*, wl_resource*, std::uint32_t) {},
    };
    wl_resource* resource = wl_resource_create(owner, &wl_compositor_interface, version, new_id);
    wl_resource_set_implementation(resource, &implementation, data, nullptr);
  }

  void CreateSurface(wl_client* owner, std::uint32_t new_id) {
    static const struct wl_surface_interface implementation = {
        .destroy = Destroy,
        .attach =
            [](wl_client*, wl_resource* resource, wl_resource* buffer, std::int32_t,
               std::int32_t) {
              auto* surface = static_cast<Surface*>(wl_resource_get_user_data(resource));
              surface->attached = buffer;
            },
        .damage = [](wl_client*, wl_resource*, std::int32_t, std::int32_t, std::int32_t,
                     std::int32_t) {},
        .frame =
            [](wl_client* client, wl_resource* resource, std::uint32_t id) {
              auto* surface = static_cast<Surface*>(wl_resource_get_user_data(resource));
              surface->frames.push_back(wl_resource_create(client, &wl_callback_interface, 1, id));
            },
        .set_opaque_region = [](wl_client*, wl_resource*, wl_resource*) {},
        .set_input_region = [](wl_client*, wl_resource*, wl_resource*) {},
        .commit =
            [](wl_client*, wl_resource* resource) {
              auto* surface = static_cast<Surface*>(wl_resource_get_user_data(resource));
              surface->compositor->Commit(*surface);
            },
        .set_buffer_transform = [](wl_client*, wl_resource*, std::int32_t) {},
        .set_buffer_scale = [](wl_client*, wl_resource*, std::int32_t) {},
        .damage_buffer = [](wl_client*, wl_resource*, std::int32_t, std::int32_t, std::int32_t,
                            std::int32_t) {},
        .offset = [](wl_client*, wl_resource*, std::int32_t, std::int32_t) {},
    };
    auto surface = std::make_unique<Surface>();
    surface->compositor = this;
    surface->resource = wl_resource_create(owner, &wl_surface_interface, 4, new_id);
    wl_resource_set_implementation(surface->resource, &implementation, surface.get(), nullptr);
    surfaces_.push_back(std::move(surface));
  }

  void Commit(Surface& surface_ref) {
    Surface* surface = &surface_ref;
    if (surface->layer != nullptr && !surface->configured) {
      surface->configured = true;
      zwlr_layer_surface_v1_send_configure(surface->layer, Serial(), kWidth, kHeight);
    }
    if (surface->attached == nullptr) return;
    if (asleep_) {
      if (!held_since_) held_since_ = Clock::now();
      return;
    }
    Present(*surface);
  }

  void PauseOver() {
    dark_ += Clock::now() - *held_since_;
    held_since_.reset();
    if (instead_) {
      instead_(*this);
      instead_ = {};
      return;
    }
    asleep_ = false;
    for (auto& surface : surfaces_) {
      if (surface->attached != nullptr) Present(*surface);
    }
  }

  void Present(Surface& surface_ref) {
    Surface* surface = &surface_ref;
    // Presented at once: the buffer read and given back, the frame callbacks done.
    wl_buffer_send_release(surface->attached);
    surface->attached = nullptr;
    for (wl_resource* frame : surface->frames) {
      wl_callback_send_done(frame, 0);
      wl_resource_destroy(frame);
    }
    surface->frames.clear();
    ++surface->presented;
    script_(*this, ++presented_);
  }

  static void BindLayerShell(wl_client* owner, void* data, std::uint32_t version,
                             std::uint32_t new_id) {
    static const struct zwlr_layer_shell_v1_interface implementation = {
        .get_layer_surface =
            [](wl_client* client, wl_resource* shell, std::uint32_t id, wl_resource* surface,
               wl_resource*, std::uint32_t, const char*) {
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
              auto* target = static_cast<Surface*>(wl_resource_get_user_data(surface));
              target->layer = wl_resource_create(client, &zwlr_layer_surface_v1_interface,
                                                 wl_resource_get_version(shell), id);
              wl_resource_set_implementation(target->layer, &layer, target, nullptr);
            },
        .destroy = Destroy,
    };
    wl_resource* resource =
        wl_resource_create(owner, &zwlr_layer_shell_v1_interface, version, new_id);
    wl_resource_set_implementation(resource, &implementation, data, nullptr);
  }

  static void BindOutput(wl_client* owner, void* data, std::uint32_t version,
                         std::uint32_t new_id) {
    static const struct wl_output_interface implementation = {.release = Destroy};
    wl_resource* resource = wl_resource_create(owner, &wl_output_interface, version, new_id);
    wl_resource_set_implementation(resource, &implementation, data, nullptr);
    wl_output_send_geometry(resource, 0, 0, 0, 0, WL_OUTPUT_SUBPIXEL_UNKNOWN, "", "",
                            WL_OUTPUT_TRANSFORM_NORMAL);
    wl_output_send_mode(resource, WL_OUTPUT_MODE_CURRENT, kWidth, kHeight, 60000);
    wl_output_send_scale(resource, 1);
    wl_output_send_done(resource);
  }

  static void BindSeat(wl_client* owner, void* data, std::uint32_t version, std::uint32_t new_id) {
    static const struct wl_seat_interface implementation = {
        .get_pointer = [](wl_client*, wl_resource*, std::uint32_t) {},
        .get_keyboard =
            [](wl_client* c, wl_resource* seat, std::uint32_t n) {
              MakeDevice(c, seat, n, &wl_keyboard_interface, &FakeCompositor::keyboards_);
            },
        .get_touch =
            [](wl_client* c, wl_resource* seat, std::uint32_t n) {
              MakeDevice(c, seat, n, &wl_touch_interface, &FakeCompositor::touches_);
            },
        .release = Destroy,
    };
    auto* self = static_cast<FakeCompositor*>(data);
    wl_resource* resource = wl_resource_create(owner, &wl_seat_interface, version, new_id);
    wl_resource_set_implementation(resource, &implementation, data, nullptr);
    wl_seat_send_capabilities(resource, self->capabilities_);
  }

  // A keyboard or a touch, whose one request is its release.
  static void MakeDevice(wl_client* c, wl_resource* seat, std::uint32_t n,
                         const wl_interface* interface,
                         std::vector<wl_resource*> FakeCompositor::*devices) {
    static const struct wl_touch_interface release = {.release = Destroy};  // a keyboard's too
    wl_resource* resource = wl_resource_create(c, interface, wl_resource_get_version(seat), n);
    wl_resource_set_implementation(resource, &release, nullptr, nullptr);
    (Self(seat)->*devices).push_back(resource);
  }

  wl_display* display_;
  std::uint32_t capabilities_;
  Script script_;
  std::vector<wl_global*> outputs_;
  std::vector<std::unique_ptr<Surface>> surfaces_;
  std::vector<wl_resource*> keyboards_;
  std::vector<wl_resource*> touches_;
  int presented_ = 0;
  bool asleep_ = false;
  std::chrono::milliseconds pause_{};
  std::function<void(FakeCompositor&)> instead_;
  std::optional<Clock::time_point> held_since_;  // the saver's commit that waits in the dark
  Clock::duration dark_{};
  Clock::duration seen_{};
  long long ticks_ = 0;
};

constexpr std::uint32_t kTouchAndKeyboard = WL_SEAT_CAPABILITY_TOUCH | WL_SEAT_CAPABILITY_KEYBOARD;

// Each case ends the saver (Run returns 0): by an input through a saver's runtime, which
// unloads it, or by the keyboard's going to another client, which unloads none. A case whose
// keyboard stays with the saver touches it later, and so shows that it was still running.
struct Case {
  const char* name;
  int outputs;
  FakeCompositor::Script script;
  bool by_input;  // ended by the touch rather than by losing the keyboard
};

const Case kCases[] = {
    {"a touch ends it", 1,
     [](FakeCompositor& c, int frames) {
       if (frames == 3) c.TouchDown(0);
     },
     true},
    {"a touch on another output's saver ends it", 2,
     [](FakeCompositor& c, int frames) {
       if (frames == 8 && c.Surfaces() == 2) c.TouchDown(1);
     },
     true},
    {"the keyboard's going to another client ends it", 1,
     [](FakeCompositor& c, int frames) {
       if (frames == 2) c.KeyboardEnter(0);
       if (frames == 4) c.KeyboardLeave(0);
     },
     false},
    {"the keyboard taken and given straight back to its surface ends it", 1,
     [](FakeCompositor& c, int frames) {
       if (frames == 2) c.KeyboardEnter(0);
       if (frames == 4) {
         c.KeyboardLeave(0);
         c.KeyboardEnter(0);
       }
     },
     false},
    {"the keyboard moving between its own surfaces does not end it", 2,
     [](FakeCompositor& c, int frames) {
       if (frames == 2) c.KeyboardEnter(0);
       if (frames == 4) {
         c.KeyboardLeave(0);
         c.KeyboardEnter(1);
       }
       if (frames == 16) c.TouchDown(0);
     },
     true},
    {"the keyboard leaving with its output, and coming back later, does not end it", 2,
     [](FakeCompositor& c, int frames) {
       if (frames == 2) c.KeyboardEnter(0);
       if (frames == 4) c.RemoveOutput(0);
       if (frames == 10) c.KeyboardEnter(1);
       if (frames == 16) c.TouchDown(1);
     },
     true},
    {"a keyboard the saver never had does not end it", 1,
     [](FakeCompositor& c, int frames) {
       if (frames == 16) c.TouchDown(0);
     },
     true},
};

TEST(FakeSeat, EndsOnTouchAndOnLosingTheKeyboard) {
  for (const Case& test : kCases) {
    SCOPED_TRACE(test.name);
    FakeCompositor compositor(test.outputs, kTouchAndKeyboard, test.script);
    const auto [status, unloaded] = compositor.RunSaver();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(unloaded, test.by_input);
  }
}

// A compositor that shows nothing asks for no frame: the saver ticks no more until it asks
// again, then goes on at the schedule's rate, with no burst of the ticks it missed; input ends
// it all the while. A saver that ticked in the dark would deliver a second's worth more.
TEST(FakeSeat, TicksOnlyWhileSeen) {
  using namespace std::chrono_literals;
  const Case cases[] = {
      {"dark for a second and a half, then shown again", 1,
       [](FakeCompositor& c, int frames) {
         if (frames == 4) c.Sleep(1500ms);
         if (frames == 12) c.TouchDown(0);
       },
       true},
      {"a key while dark ends it", 1,
       [](FakeCompositor& c, int frames) {
         if (frames == 2) c.KeyboardEnter(0);
         if (frames == 4) c.Sleep(1500ms, [](FakeCompositor& dark) { dark.Key(); });
       },
       true},
  };
  const double per_second = 1.0 / std::chrono::duration<double>(kTickPeriod).count();
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    FakeCompositor compositor(test.outputs, kTouchAndKeyboard, test.script);
    const auto [status, unloaded] = compositor.RunSaver();
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(unloaded);
    // What it may tick while seen, the few ticks before it takes the silence for darkness,
    // and the one with which it goes on.
    EXPECT_LE(compositor.Ticks(), per_second * compositor.SeenSeconds() + 16)
        << "seen for " << compositor.SeenSeconds() << " s";
    EXPECT_GT(compositor.Ticks(), 0);
  }
}

}  // namespace
}  // namespace tavik::ui::wayland
