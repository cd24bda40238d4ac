#include "ui/wayland/wayland_backend.hpp"

#include <linux/input-event-codes.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>

#include "ui/runtime/clock.hpp"
#include "ui/runtime/input_codes.hpp"
#include "ui/posix/ending_signals.hpp"
#include "ui/posix/wait.hpp"

namespace tavik::ui::wayland {

namespace {

// The newest versions whose events the listeners below know.
constexpr std::uint32_t kCompositorVersion = 4;  // damage_buffer
constexpr std::uint32_t kOutputVersion = 4;      // name
constexpr std::uint32_t kSeatVersion = 7;
constexpr std::uint32_t kLayerShellVersion = 4;
constexpr std::uint32_t kWmBaseVersion = 3;

// The keyboard's modifier masks come in the keymap's own numbering, but the core modifiers of
// an XKB keymap always hold the first places, in X's order: Shift, Lock, Control, Mod1 (Alt).
constexpr std::uint32_t kShiftMask = 1u << 0;
constexpr std::uint32_t kControlMask = 1u << 2;
constexpr std::uint32_t kAltMask = 1u << 3;
// Evdev key codes are X key codes less 8: the saver gets the same code for a key on both.
constexpr std::uint32_t kXKeyCodeOffset = 8;

std::int16_t ShiftOf(std::uint32_t mask) {
  return ShiftSet((mask & kShiftMask) != 0, (mask & kControlMask) != 0, (mask & kAltMask) != 0);
}

// The wheel and the extra buttons have no number of their own, as on X11.
std::int16_t ButtonOf(std::uint32_t button) {
  return ButtonSet(button == BTN_LEFT, button == BTN_RIGHT, button == BTN_MIDDLE);
}

}  // namespace

struct WaylandBackend::Output {
  WaylandBackend* backend;
  std::uint32_t global;
  Owned<wl_output> proxy;
  OutputInfo info;
  std::unique_ptr<OutputSaver> saver;
};

struct WaylandBackend::Seat {
  WaylandBackend* backend;
  std::uint32_t global;
  Owned<wl_seat> proxy;
  Owned<wl_pointer> pointer;
  Owned<wl_keyboard> keyboard;
  Owned<wl_touch> touch;
  wl_surface* pointer_focus = nullptr;
  wl_surface* keyboard_focus = nullptr;
  wl_surface* keyboard_left = nullptr;  // the saver's surface it left since the last check
  bool left_going = false;  // and that surface's output went since
  std::int16_t buttons = 0;  // ButtonSet of the buttons held
  std::int16_t shift = 0;    // ShiftSet of the modifiers held
  PointerState Held() const { return {0, 0, buttons, shift}; }
};

const wl_registry_listener WaylandBackend::kRegistryListener = {
    .global =
        [](void* data, wl_registry*, std::uint32_t name, const char* interface,
           std::uint32_t version) {
          auto* self = static_cast<WaylandBackend*>(data);
          self->error_.Guard([&] { self->Global(name, interface, version); });
        },
    .global_remove =
        [](void* data, wl_registry*, std::uint32_t name) {
          auto* self = static_cast<WaylandBackend*>(data);
          self->error_.Guard([&] { self->GlobalRemoved(name); });
        },
};

const wl_output_listener WaylandBackend::kOutputListener = {
    .geometry = [](void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                   std::int32_t, const char*, const char*, std::int32_t) {},
    .mode =
        [](void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height,
           std::int32_t) {
          if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
          auto* output = static_cast<Output*>(data);
          output->info.mode_width = width;
          output->info.mode_height = height;
        },
    .done =
        [](void* data, wl_output*) {
          auto* output = static_cast<Output*>(data);
          output->backend->error_.Guard([&] { output->backend->OutputDone(*output); });
        },
    .scale =
        [](void* data, wl_output*, std::int32_t factor) {
          static_cast<Output*>(data)->info.scale = std::max(factor, 1);
        },
    .name =
        [](void* data, wl_output*, const char* name) {
          auto* output = static_cast<Output*>(data);
          output->backend->error_.Guard([&] { output->info.name = name; });
        },
    .description = [](void*, wl_output*, const char*) {},
};

const wl_seat_listener WaylandBackend::kSeatListener = {
    .capabilities =
        [](void* data, wl_seat*, std::uint32_t capabilities) {
          auto* seat = static_cast<Seat*>(data);
          seat->backend->SeatCapabilities(*seat, capabilities);
        },
    .name = [](void*, wl_seat*, const char*) {},
};

const wl_pointer_listener WaylandBackend::kPointerListener = {
    .enter =
        [](void* data, wl_pointer* pointer, std::uint32_t serial, wl_surface* surface,
           wl_fixed_t x, wl_fixed_t y) {
          auto* seat = static_cast<Seat*>(data);
          seat->pointer_focus = surface;
          OutputSaver* saver = seat->backend->SaverOf(surface);
          if (saver == nullptr) return;
          WaylandBackend& backend = *seat->backend;
          // The pointer is hidden by giving it no image over the saver's surfaces; elsewhere,
          // and once they are gone, the compositor shows its own.
          if (!backend.set_.PointerVisible(*saver)) {
            wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);
          }
          // Where the pointer enters is its first position, when that comes before the saver
          // is shown; later, only the movements that follow count.
          backend.error_.Guard([&] {
            backend.set_.Shown(*saver, saver->PointerEntered(x, y, seat->Held()), Now());
          });
        },
    .leave =
        [](void* data, wl_pointer*, std::uint32_t, wl_surface*) {
          static_cast<Seat*>(data)->pointer_focus = nullptr;
        },
    .motion =
        [](void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
          auto* seat = static_cast<Seat*>(data);
          if (OutputSaver* saver = seat->backend->SaverOf(seat->pointer_focus)) {
            seat->backend->error_.Guard([&] {
              if (const auto at = saver->PointerMoved(x, y, seat->Held())) {
                seat->backend->set_.PointerMoved(*saver, *at);
              }
            });
          }
        },
    .button =
        [](void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button,
           std::uint32_t state) {
          auto* seat = static_cast<Seat*>(data);
          const bool pressed = state == WL_POINTER_BUTTON_STATE_PRESSED;
          const std::int16_t number = ButtonOf(button);
          seat->buttons = static_cast<std::int16_t>(pressed ? (seat->buttons | number)
                                                            : (seat->buttons & ~number));
          if (OutputSaver* saver = seat->backend->SaverOf(seat->pointer_focus)) {
            SaverSet& set = seat->backend->set_;
            const PointerState at = saver->PointerAt();
            seat->backend->error_.Guard([&] {
              if (pressed) {
                set.ButtonDown(*saver, number, seat->shift, at.x, at.y);
              } else {
                set.ButtonUp(*saver, number, seat->shift, at.x, at.y);
              }
            });
          }
        },
    .axis =
        [](void* data, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t value) {
          auto* seat = static_cast<Seat*>(data);
          if (value == 0) return;
          if (OutputSaver* saver = seat->backend->SaverOf(seat->pointer_focus)) {
            // As on X11, where the wheel comes as a press of a button that has no number.
            const PointerState at = saver->PointerAt();
            seat->backend->error_.Guard(
                [&] { seat->backend->set_.ButtonDown(*saver, 0, seat->shift, at.x, at.y); });
          }
        },
    .frame = [](void*, wl_pointer*) {},
    .axis_source = [](void*, wl_pointer*, std::uint32_t) {},
    .axis_stop = [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {},
    .axis_discrete = [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
    .axis_value120 = [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
};

const wl_keyboard_listener WaylandBackend::kKeyboardListener = {
    // The saver needs no keymap: any key ends it, and the modifiers come as masks.
    .keymap = [](void*, wl_keyboard*, std::uint32_t, std::int32_t fd,
                 std::uint32_t) { close(fd); },
    .enter =
        [](void* data, wl_keyboard*, std::uint32_t, wl_surface* surface, wl_array*) {
          // The keys already down when the saver takes the keyboard were pressed before it.
          auto* seat = static_cast<Seat*>(data);
          seat->keyboard_focus = surface;
          if (seat->backend->SaverOf(surface) != nullptr) seat->backend->had_keyboard_ = true;
        },
    .leave =
        [](void* data, wl_keyboard*, std::uint32_t, wl_surface* surface) {
          auto* seat = static_cast<Seat*>(data);
          seat->keyboard_focus = nullptr;
          if (seat->backend->SaverOf(surface) == nullptr) return;
          seat->keyboard_left = surface;
          seat->backend->KeyboardLeft();
        },
    .key =
        [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key,
           std::uint32_t state) {
          if (state != WL_KEYBOARD_KEY_STATE_PRESSED) return;
          auto* seat = static_cast<Seat*>(data);
          if (OutputSaver* saver = seat->backend->SaverOf(seat->keyboard_focus)) {
            const auto code = static_cast<std::int16_t>((key + kXKeyCodeOffset) & 0x7fff);
            seat->backend->error_.Guard(
                [&] { seat->backend->set_.KeyDown(*saver, code, seat->shift); });
          }
        },
    .modifiers =
        [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed,
           std::uint32_t latched, std::uint32_t, std::uint32_t) {
          static_cast<Seat*>(data)->shift = ShiftOf(depressed | latched);
        },
    .repeat_info = [](void*, wl_keyboard*, std::int32_t, std::int32_t) {},
};

const wl_touch_listener WaylandBackend::kTouchListener = {
    .down =
        [](void* data, wl_touch*, std::uint32_t, std::uint32_t, wl_surface* surface,
           std::int32_t, wl_fixed_t x, wl_fixed_t y) {
          auto* seat = static_cast<Seat*>(data);
          // As X11 gives a touch to a client that does not ask for touches: as the first
          // button, where it came. The pointer's own place is left as it is.
          if (OutputSaver* saver = seat->backend->SaverOf(surface)) {
            seat->backend->error_.Guard([&] {
              seat->backend->set_.ButtonDown(*saver, ButtonSet(true, false, false), seat->shift,
                                             saver->ToPixels(x), saver->ToPixels(y));
            });
          }
        },
    .up = [](void*, wl_touch*, std::uint32_t, std::uint32_t, std::int32_t) {},
    .motion = [](void*, wl_touch*, std::uint32_t, std::int32_t, wl_fixed_t, wl_fixed_t) {},
    .frame = [](void*, wl_touch*) {},
    .cancel = [](void*, wl_touch*) {},
    .shape = [](void*, wl_touch*, std::int32_t, wl_fixed_t, wl_fixed_t) {},
    .orientation = [](void*, wl_touch*, std::int32_t, wl_fixed_t) {},
};

const xdg_wm_base_listener WaylandBackend::kWmBaseListener = {
    .ping = [](void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); },
};

const wl_callback_listener WaylandBackend::kCloseCheckListener = {
    .done =
        [](void* data, wl_callback*, std::uint32_t) {
          static_cast<WaylandBackend*>(data)->close_checked_ = true;
        },
};

const wl_callback_listener WaylandBackend::kFocusCheckListener = {
    .done =
        [](void* data, wl_callback*, std::uint32_t) {
          auto* self = static_cast<WaylandBackend*>(data);
          self->focus_check_.reset();
          if (!self->KeyboardKept()) self->keyboard_lost_ = true;
          for (auto& seat : self->seats_) {
            seat->keyboard_left = nullptr;
            seat->left_going = false;
          }
        },
};

WaylandBackend::WaylandBackend(wl_display* display, std::string where)
    : display_(display),
      where_(std::move(where)),
      watch_(posix::kProbeInterval, posix::kAnswerLimit),
      registry_(wl_display_get_registry(display)) {
  wl_registry_add_listener(registry_.get(), &kRegistryListener, this);
  // The first round trip names the globals, the second brings what the outputs and seats tell.
  for (int trip = 0; trip < 2; ++trip) {
    if (!RoundTrip()) {
      started_ = false;  // Run ends at once with the signal
      return;
    }
    CheckErrors();
  }
  if (!compositor_) {
    throw CompositorLost("the Wayland compositor offers no wl_compositor of version 4 or later");
  }
  if (!shm_) throw CompositorLost("the Wayland compositor offers no shared-memory buffers");
  if (!layer_shell_ && !wm_base_) {
    throw CompositorLost("the Wayland compositor offers neither layer-shell nor xdg-shell");
  }
  globals_ = {display_,           compositor_.get(),        shm_.get(),
              subcompositor_.get(), layer_shell_.get(),     wm_base_.get(),
              viewporter_.get(),    fractional_scale_.get()};
  ready_ = true;
  for (auto& output : outputs_) OutputDone(*output);
}

WaylandBackend::~WaylandBackend() {
  probe_.Reset();
  focus_check_.reset();
  close_check_.reset();
  outputs_.clear();
  gone_.clear();
  seats_.clear();
  fractional_scale_.reset();
  viewporter_.reset();
  wm_base_.reset();
  layer_shell_.reset();
  subcompositor_.reset();
  shm_.reset();
  compositor_.reset();
  registry_.reset();
  wl_display_flush(display_);
}

void WaylandBackend::Global(std::uint32_t name, const char* interface, std::uint32_t version) {
  const std::string kind = interface;
  wl_registry* registry = registry_.get();
  if (kind == wl_compositor_interface.name && !compositor_) {
    if (version < kCompositorVersion) return;  // without damage_buffer there is no saver
    compositor_.reset(Bind<wl_compositor>(registry, name, &wl_compositor_interface, version,
                                          kCompositorVersion));
  } else if (kind == wl_shm_interface.name && !shm_) {
    shm_.reset(Bind<wl_shm>(registry, name, &wl_shm_interface, version, 1));
  } else if (kind == wl_subcompositor_interface.name && !subcompositor_) {
    subcompositor_.reset(
        Bind<wl_subcompositor>(registry, name, &wl_subcompositor_interface, version, 1));
  } else if (kind == zwlr_layer_shell_v1_interface.name && !layer_shell_) {
    layer_shell_.reset(Bind<zwlr_layer_shell_v1>(registry, name, &zwlr_layer_shell_v1_interface,
                                                 version, kLayerShellVersion));
  } else if (kind == xdg_wm_base_interface.name && !wm_base_) {
    wm_base_.reset(
        Bind<xdg_wm_base>(registry, name, &xdg_wm_base_interface, version, kWmBaseVersion));
    xdg_wm_base_add_listener(wm_base_.get(), &kWmBaseListener, this);
  } else if (kind == wp_viewporter_interface.name && !viewporter_) {
    viewporter_.reset(Bind<wp_viewporter>(registry, name, &wp_viewporter_interface, version, 1));
  } else if (kind == wp_fractional_scale_manager_v1_interface.name && !fractional_scale_) {
    fractional_scale_.reset(Bind<wp_fractional_scale_manager_v1>(
        registry, name, &wp_fractional_scale_manager_v1_interface, version, 1));
  } else if (kind == wl_output_interface.name && version >= 2) {
    // An output says it has told all about itself ("done") from version 2 on; no compositor
    // still offers an older one.
    auto output = std::make_unique<Output>();
    output->backend = this;
    output->global = name;
    output->proxy.reset(
        Bind<wl_output>(registry, name, &wl_output_interface, version, kOutputVersion));
    output->info.name = "output " + std::to_string(name);
    wl_output_add_listener(output->proxy.get(), &kOutputListener, output.get());
    outputs_.push_back(std::move(output));
  } else if (kind == wl_seat_interface.name) {
    auto seat = std::make_unique<Seat>();
    seat->backend = this;
    seat->global = name;
    seat->proxy.reset(Bind<wl_seat>(registry, name, &wl_seat_interface, version, kSeatVersion));
    wl_seat_add_listener(seat->proxy.get(), &kSeatListener, seat.get());
    seats_.push_back(std::move(seat));
  }
}

void WaylandBackend::GlobalRemoved(std::uint32_t name) {
  // An output that goes takes its saver with it; the others run on.
  const auto going = std::stable_partition(
      outputs_.begin(), outputs_.end(),
      [&](const std::unique_ptr<Output>& output) { return output->global != name; });
  std::for_each(going, outputs_.end(), [&](const std::unique_ptr<Output>& output) {
    const wl_surface* surface = output->saver ? output->saver->Surface() : nullptr;
    for (auto& seat : seats_) {
      if (seat->pointer_focus == surface) seat->pointer_focus = nullptr;
      if (seat->keyboard_focus == surface) seat->keyboard_focus = nullptr;
      if (seat->keyboard_left == surface) {
        seat->keyboard_left = nullptr;
        seat->left_going = true;
      }
    }
  });
  std::move(going, outputs_.end(), std::back_inserter(gone_));
  outputs_.erase(going, outputs_.end());
  FollowOutputs();
  std::erase_if(seats_, [&](const std::unique_ptr<Seat>& seat) { return seat->global == name; });
}

void WaylandBackend::OutputDone(Output& output) {
  // The first "done" completes what the output tells; a saver is made for it then, once.
  if (!ready_) return;
  if (output.saver) {
    output.saver->OutputChanged(output.info);
  } else {
    output.saver = std::make_unique<OutputSaver>(globals_, output.proxy.get(), output.info);
  }
}

void WaylandBackend::SeatCapabilities(Seat& seat, std::uint32_t capabilities) {
  // Each device is taken when the seat gains it and given back when the seat loses it, and
  // with it what the saver knew of its focus.
  auto follow = [&](auto& device, std::uint32_t capability, auto get, auto add_listener,
                    const auto* listener) {
    const bool offered = (capabilities & capability) != 0;
    if (offered && !device) {
      device.reset(get(seat.proxy.get()));
      add_listener(device.get(), listener, &seat);
    } else if (!offered && device) {
      device.reset();
    }
    return offered;
  };
  if (!follow(seat.pointer, WL_SEAT_CAPABILITY_POINTER, wl_seat_get_pointer,
              wl_pointer_add_listener, &kPointerListener)) {
    seat.pointer_focus = nullptr;
  }
  if (!follow(seat.keyboard, WL_SEAT_CAPABILITY_KEYBOARD, wl_seat_get_keyboard,
              wl_keyboard_add_listener, &kKeyboardListener)) {
    seat.keyboard_focus = nullptr;
  }
  follow(seat.touch, WL_SEAT_CAPABILITY_TOUCH, wl_seat_get_touch, wl_touch_add_listener,
         &kTouchListener);
}

void WaylandBackend::KeyboardLeft() {
  // A compositor that moves the keyboard from one of the savers' surfaces to another (an output
  // came, or went) tells the leave and the enter together: the answer to a round trip asked
  // now comes after both.
  if (!had_keyboard_ || focus_check_) return;
  focus_check_.reset(wl_display_sync(display_));
  wl_callback_add_listener(focus_check_.get(), &kFocusCheckListener, this);
}

bool WaylandBackend::KeyboardKept() const {
  // From a surface that its compositor closed, or whose output went, the keyboard goes where
  // the compositor puts it once it has arranged what is left, which may come later.
  const bool closing = std::any_of(seats_.begin(), seats_.end(), [&](const auto& seat) {
    const OutputSaver* saver = SaverOf(seat->keyboard_left);
    return seat->left_going || (saver != nullptr && saver->Closed());
  });
  if (closing) return true;
  // Back on the very surface it left, it went to another client and was given back: sway 1.7
  // tells a locker's taking the keyboard so, and keeps the saver over the locker.
  const bool returned = std::any_of(seats_.begin(), seats_.end(), [](const auto& seat) {
    return seat->keyboard_left != nullptr && seat->keyboard_focus == seat->keyboard_left;
  });
  return !returned && std::any_of(seats_.begin(), seats_.end(), [&](const auto& seat) {
    return SaverOf(seat->keyboard_focus) != nullptr;
  });
}

OutputSaver* WaylandBackend::SaverOf(wl_surface* surface) const {
  if (surface == nullptr) return nullptr;
  for (const auto& output : outputs_) {
    if (output->saver && output->saver->Surface() == surface) return output->saver.get();
  }
  return nullptr;
}

std::vector<std::pair<std::string, const Runtime*>> WaylandBackend::Savers() const {
  return set_.Savers();
}

void WaylandBackend::FollowOutputs() {
  // Wayland has no plane of positions: each saver's view lies at 0,0, at its canvas's size.
  std::vector<SaverView> views;
  for (const auto& output : outputs_) {
    if (output->saver && output->saver->HasCanvas()) {
      views.push_back({output->saver->Area(), output->saver->Name(), output->global,
                       output->saver.get()});
    }
  }
  // Each saver is shown once its output has presented its first frame.
  set_.Follow(views, PointerState{}, Now());
}

void WaylandBackend::TellSet(Runtime::Time now) {
  bool built = false;
  for (auto& output : outputs_) {
    if (!output->saver) continue;
    output->saver->Turn();
    if (output->saver->TakeBuilt()) built = true;
  }
  if (built) FollowOutputs();
  for (auto& output : outputs_) {
    if (!output->saver) continue;
    OutputSaver& saver = *output->saver;
    if (saver.Presented()) set_.Shown(saver, saver.FirstPosition(), now);
    set_.Pause(saver, saver.Unseen(now));
    // Its painter let go of its buffers while nobody saw it: all of it is painted again.
    if (saver.TakeRepaint()) set_.Exposed(saver, saver.Area());
  }
}

bool WaylandBackend::Ending() const {
  return posix::EndingSignal() != 0 || keyboard_lost_ || set_.Ended();
}

void WaylandBackend::CheckErrors() {
  error_.Rethrow();
  for (auto& output : outputs_) {
    if (!output->saver) continue;
    if (std::exception_ptr error = output->saver->TakeError()) std::rethrow_exception(error);
  }
  const bool closed =
      std::any_of(outputs_.begin(), outputs_.end(), [](const std::unique_ptr<Output>& output) {
        return output->saver && output->saver->Closed();
      });
  if (!closed) {
    close_check_.reset();
    close_checked_ = false;
    return;
  }
  // A surface is closed when its output goes too, and the output's removal may follow the close:
  // only a surface still closed once the compositor has answered a round trip was taken away.
  if (!close_check_) {
    close_checked_ = false;
    close_check_.reset(wl_display_sync(display_));
    wl_callback_add_listener(close_check_.get(), &kCloseCheckListener, this);
  } else if (close_checked_) {
    for (auto& output : outputs_) {
      if (output->saver && output->saver->Closed()) {
        throw CompositorLost("the Wayland compositor closed the saver on " + output->info.name);
      }
    }
  }
}

bool WaylandBackend::RoundTrip() {
  probe_.Send(display_, Now());
  while (true) {
    if (wl_display_dispatch_pending(display_) < 0) Lost();
    error_.Rethrow();
    if (!probe_.Out()) return true;
    if (posix::EndingSignal() != 0) return false;
    const Runtime::Time now = Now();
    GiveUpIfQuiet(now);
    Wait(watch_.Wait(now));
  }
}

void WaylandBackend::GiveUpIfQuiet(Runtime::Time now) {
  if (!watch_.Overdue(now)) return;
  // An answer may have come just as the wait ended, or while the saver itself was stopped:
  // what is there to read is read before the compositor is given up.
  Wait(Runtime::Time::zero());
  if (wl_display_dispatch_pending(display_) < 0) Lost();
  if (watch_.Overdue(now)) throw CompositorLost(where_ + " does not answer; giving up");
}

void WaylandBackend::Watch(Runtime::Time now) {
  GiveUpIfQuiet(now);
  if (watch_.ProbeDue(now)) probe_.Send(display_, now);
}

int WaylandBackend::Run() {
  if (!started_) return posix::EndingSignal();
  while (true) {
    if (wl_display_dispatch_pending(display_) < 0) Lost();
    CheckErrors();
    if (Ending()) break;
    const Runtime::Time now = Now();
    Watch(now);
    TellSet(now);
    const Runtime::Time wait = std::min(watch_.Wait(now), set_.Frame(now));
    if (Ending()) break;
    Wait(wait == Runtime::Time::max() ? wait : wait - (Now() - now));
  }
  const int signal_number = posix::EndingSignal();
  const bool unloaded = set_.Ended();
  // The input that ended one saver ends them all: each pointer comes back with them.
  set_.GiveBack();
  // A signal that came as the keyboard went still ends the program by that signal.
  return unloaded || (keyboard_lost_ && signal_number == 0) ? 0 : signal_number;
}

void WaylandBackend::Wait(Runtime::Time timeout) {
  while (wl_display_prepare_read(display_) != 0) {
    if (wl_display_dispatch_pending(display_) < 0) Lost();
  }
  // Every event read so far has been handed on: what names a surface of an output that went is
  // read from here on as naming nothing.
  gone_.clear();
  // While the savers tick, what the compositor tells in the meantime (a frame presented, a
  // buffer given back, input) waits for the tick, which is due within one period: one wake
  // serves both, where waking for each would be two or three a tick. A longer wait (nothing
  // ticks: not yet shown, unseen, every buffer held) wakes for the compositor at once.
  const bool with_tick = timeout > Runtime::Time::zero() && timeout <= kTickPeriod;
  // From here on the read that was prepared is either done or cancelled, on every path.
  short events = with_tick ? 0 : POLLIN;
  if (wl_display_flush(display_) < 0) {
    if (errno != EAGAIN) {
      wl_display_cancel_read(display_);
      Lost();
    }
    events |= POLLOUT;  // the rest goes when the compositor takes it
  }
  short ready = 0;
  try {
    ready = posix::WaitFor(wl_display_get_fd(display_), events, timeout);
    // A hung-up compositor still wakes the wait; otherwise the tick's turn reads what came.
    if (with_tick && (ready & (POLLERR | POLLHUP)) == 0 && posix::EndingSignal() == 0) {
      ready = posix::WaitFor(wl_display_get_fd(display_), POLLIN, Runtime::Time::zero());
    }
  } catch (...) {
    wl_display_cancel_read(display_);
    throw;
  }
  if ((ready & (POLLIN | POLLERR | POLLHUP)) != 0) {
    if (wl_display_read_events(display_) < 0) Lost();
    // A compositor that hung up leaves nothing to read, and reading nothing is no error.
    if ((ready & (POLLERR | POLLHUP)) != 0 && (ready & POLLIN) == 0) Lost();
  } else {
    wl_display_cancel_read(display_);
  }
}

void WaylandBackend::Lost() const {
  const int error = wl_display_get_error(display_);
  if (error == EPROTO) {
    const wl_interface* interface = nullptr;
    std::uint32_t id = 0;
    const std::uint32_t code = wl_display_get_protocol_error(display_, &interface, &id);
    throw CompositorLost("the Wayland compositor refused the saver's request (error " +
                         std::to_string(code) + " on " +
                         (interface != nullptr ? interface->name : "the display") + ")");
  }
  throw CompositorLost(std::string("lost the connection to the Wayland compositor") +
                       (error != 0 ? std::string(" (") + std::strerror(error) + ")" : ""));
}

void WaylandBackend::GiveBack() noexcept {
  set_.GiveBack();
  outputs_.clear();
  wl_display_flush(display_);
}

}  // namespace tavik::ui::wayland
