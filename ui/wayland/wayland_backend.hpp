#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/c_api/parked_error.hpp"
#include "ui/posix/answer_watch.hpp"
#include "ui/posix/session.hpp"
#include "ui/runtime/runtime.hpp"
#include "ui/savers/saver_set.hpp"
#include "ui/wayland/output_saver.hpp"
#include "ui/wayland/sync_probe.hpp"
#include "ui/wayland/wl_handles.hpp"

namespace tavik::ui::wayland {

// The compositor went away, broke the connection, or took the saver's surface from it.
class CompositorLost : public posix::GaveUp {
 public:
  using posix::GaveUp::GaveUp;
};

// The saver on a Wayland compositor: one OutputSaver on every output there is, made as outputs
// come and dropped as they go, each the stage of its output's saver in one SaverSet, and the
// seats whose input they take. The compositor's events become calls of the set, driven on this
// one thread until a saver is unloaded (input anywhere ends the whole program) or a signal asks
// it to end; the frames the compositor asks for or not decide the set's pauses.
class WaylandBackend final {
 public:
  // Finds the compositor's globals. The display stays the caller's; `where` names it in the
  // message of a compositor that stops answering.
  WaylandBackend(wl_display* display, std::string where);
  ~WaylandBackend();
  WaylandBackend(const WaylandBackend&) = delete;
  WaylandBackend& operator=(const WaylandBackend&) = delete;

  // Covers the outputs and delivers events and ticks. Returns 0 once a saver is unloaded or the
  // keyboard that the savers had went to another client (a locker, a window that took the
  // focus), or the number of the signal that arrived first. The surfaces go with the backend.
  int Run();

  // After an error the saver did not trap: the pointer shown, the surfaces gone. Never throws.
  void GiveBack() noexcept;

  // Each output's name and saver, for measuring.
  std::vector<std::pair<std::string, const Runtime*>> Savers() const;

 private:
  struct Output;
  struct Seat;
  static const wl_registry_listener kRegistryListener;
  static const wl_output_listener kOutputListener;
  static const wl_seat_listener kSeatListener;
  static const wl_pointer_listener kPointerListener;
  static const wl_keyboard_listener kKeyboardListener;
  static const wl_touch_listener kTouchListener;
  static const xdg_wm_base_listener kWmBaseListener;
  static const wl_callback_listener kCloseCheckListener;
  static const wl_callback_listener kFocusCheckListener;

  void Global(std::uint32_t name, const char* interface, std::uint32_t version);
  void GlobalRemoved(std::uint32_t name);
  void OutputDone(Output& output);
  void SeatCapabilities(Seat& seat, std::uint32_t capabilities);
  OutputSaver* SaverOf(wl_surface* surface) const;
  // The set follows the outputs' canvases: a saver for each that is new or of a new size.
  void FollowOutputs();
  // What the outputs tell the set each turn: a canvas of a new size, a first frame presented,
  // nobody seeing one.
  void TellSet(Runtime::Time now);
  bool Ending() const;
  // A round trip on which the loop waits as on any other event: false when an ending signal
  // came first. Throws CompositorLost when the compositor does not answer in time.
  bool RoundTrip();
  // Sends the watch's probe when it is due; throws CompositorLost once one waited too long.
  void Watch(Runtime::Time now);
  void GiveUpIfQuiet(Runtime::Time now);
  void CheckErrors();
  // The keyboard left one of the savers' surfaces: once the compositor has told all that came
  // with that, a keyboard on none of them went to another client.
  void KeyboardLeft();
  // Whether, as far as the compositor has told, the savers still have the keyboard.
  bool KeyboardKept() const;
  void Wait(Runtime::Time timeout);
  [[noreturn]] void Lost() const;

  wl_display* display_;
  std::string where_;
  posix::AnswerWatch watch_;
  SyncProbe probe_{watch_};
  bool started_ = true;  // false: a signal came before the globals were known
  Owned<wl_registry> registry_;
  Owned<wl_compositor> compositor_;
  Owned<wl_shm> shm_;
  Owned<wl_subcompositor> subcompositor_;
  Owned<zwlr_layer_shell_v1> layer_shell_;
  Owned<xdg_wm_base> wm_base_;
  Owned<wp_viewporter> viewporter_;
  Owned<wp_fractional_scale_manager_v1> fractional_scale_;
  Globals globals_;
  std::vector<std::unique_ptr<Output>> outputs_;
  // Outputs that went, kept until every event read with their removal has been handed on: the
  // compositor's events that name a surface (a keyboard's or pointer's leave) may stand behind
  // the removal in the queue, and libwayland 1.21 loses a proxy that goes while an event that
  // names it waits there.
  std::vector<std::unique_ptr<Output>> gone_;
  SaverSet set_;
  std::vector<std::unique_ptr<Seat>> seats_;
  bool had_keyboard_ = false;  // a saver's surface has had the keyboard
  bool keyboard_lost_ = false;  // and it went to another client: the saver ends
  Owned<wl_callback> focus_check_;
  Owned<wl_callback> close_check_;
  bool close_checked_ = false;
  bool ready_ = false;  // the globals are known: outputs get their savers from now on
  ParkedError error_;  // raised in a listener
};

}  // namespace tavik::ui::wayland
