#pragma once

// A compositor of the tests' own (libwayland-server on a socket pair), served on the test's
// thread while the saver's backend runs on another: what the unit tests of the Wayland backend
// run the saver against, for what no compositor here can be made to tell (a finger on the
// screen, the keyboard's coming and going as a script says) and to see what the saver asks of a
// compositor (its surfaces, subsurfaces and viewports, their commits) in a run of seconds.
//
// It offers what the saver needs and no more: outputs, a seat, shared memory, surfaces and
// regions, the layer shell, and where asked subsurfaces, a viewporter and the idle protocols
// (ext_idle_notifier_v1, KDE's org_kde_kwin_idle), whose user is idle or active when the test
// says so. It presents every
// commit of a surface with a buffer at once (the buffer read and given back, the frame
// callbacks done), so the saver's frames pace the script; but for a while when its outputs are
// off. A synchronized subsurface's state waits for its parent's commit, as the protocol has it.
#include <wayland-server.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "ui/paint/geometry.hpp"

namespace tavik::ui::wayland::testing {

// What the compositor offers.
struct FakeSetup {
  int outputs = 1;
  std::uint32_t capabilities = 0;  // of the seat
  int width = 320;                 // of every output, in device pixels
  int height = 240;
  int scale = 1;
  bool subsurfaces = false;  // wl_subcompositor and wp_viewporter
  bool ext_idle = false;     // ext_idle_notifier_v1
  bool kde_idle = false;     // org_kde_kwin_idle
};

// A client's request to be told of idleness (an ext_idle_notification_v1 or an
// org_kde_kwin_idle_timeout), as the compositor keeps it.
struct FakeIdleNotification {
  wl_resource* resource = nullptr;  // none once the client destroyed it
  bool kde = false;                 // org_kde_kwin_idle's
  std::uint32_t timeout = 0;        // in milliseconds
  wl_resource* seat = nullptr;      // the seat it names
  bool idle = false;                // told idle, and not resumed since
};

// What a surface shows, as its last commit (or for a subsurface, its parent's) left it.
struct SurfaceState {
  wl_resource* buffer = nullptr;  // none: nothing shown
  int buffer_width = 0;
  int buffer_height = 0;
  // The viewport's source, in buffer pixels (wl_fixed_t), and destination: -1 where unset.
  wl_fixed_t source[4] = {-256, -256, -256, -256};
  int destination[2] = {-1, -1};
};

class FakeCompositor;

struct FakeSurface {
  FakeCompositor* compositor = nullptr;
  wl_resource* resource = nullptr;
  wl_resource* layer = nullptr;
  bool configured = false;
  int presented = 0;  // frames with a buffer
  int commits = 0;
  SurfaceState pending, cached, current;
  bool attach_pending = false;
  std::vector<wl_resource*> frames;
  bool mapped = false;  // has been given a buffer: each commit is a frame from then on
  bool takes_input = true;  // no empty input region set
  // As a subsurface: its parent, its position, pending and applied.
  FakeSurface* parent = nullptr;
  wl_resource* subsurface = nullptr;
  int x = 0, y = 0, pending_x = 0, pending_y = 0;
  bool cached_commit = false;  // committed since the parent's last commit
  // What shows the surface on the screen: its part of the output, in surface coordinates of
  // the parent (the destination, else the source's size, else the buffer's).
  Rect Shown() const;
};

class FakeCompositor {
 public:
  // On each frame the saver shows, with how many it has shown on all its surfaces.
  using Script = std::function<void(FakeCompositor&, int frames)>;
  using Clock = std::chrono::steady_clock;

  FakeCompositor(const FakeSetup& setup, Script script);
  ~FakeCompositor();
  FakeCompositor(const FakeCompositor&) = delete;
  FakeCompositor& operator=(const FakeCompositor&) = delete;

  // Runs the saver against the compositor until its loop ends; fails the test if it has not
  // within the limit. Returns what Run returned, and whether a saver was unloaded by then.
  std::pair<int, bool> RunSaver();

  // A client's end of a connection to the compositor, for the test to run a client of its own
  // on (RunClient), and the client's work on a thread of its own while the compositor serves
  // until the work ends. What the work throws fails the test; past the limit, the test fails
  // and the compositor goes away, which ends any client's wait.
  wl_display* Connect();
  void RunClient(const std::function<void()>& work);
  // Serves until `done` (or fails the test past the limit): while the client's work goes on
  // elsewhere, or to take what a client sent after its work ended.
  void ServeUntil(const std::function<bool()>& done);
  // The compositor goes away: what it sent is written out, then the connection closed.
  void Leave();

  // What the script does, on the saver's surface `index` (its top-level surfaces, in the order
  // the saver made them).
  void TouchDown(std::size_t index);
  void KeyboardEnter(std::size_t index);
  void KeyboardLeave(std::size_t index);
  // The output goes as a compositor lets one go: its saver's surface closed, the keyboard
  // leaving it, the output's global removed.
  void RemoveOutput(std::size_t index);
  // The compositor gives the layer surface `index` a new size.
  void Resize(std::size_t index, int width, int height);
  void Key();
  // The user has been idle for `elapsed`: every notification whose timeout that reached is told
  // idle (once for each stretch). Then the user is active again: every idle one is resumed.
  void Idle(std::chrono::milliseconds elapsed);
  void Resume();
  // The outputs go off: from the saver's next commit on, for `pause`, the compositor reads no
  // buffer and asks for no frame; then it presents what came last and goes on, or, given
  // `instead`, stays dark and does that.
  void Sleep(std::chrono::milliseconds pause, std::function<void(FakeCompositor&)> instead = {});

  // The saver's top-level surfaces, and the subsurfaces of one of them, back to front.
  std::size_t Surfaces() const { return Tops().size(); }
  const FakeSurface& Top(std::size_t index) const { return *Tops().at(index); }
  std::vector<const FakeSurface*> Children(std::size_t index) const;
  // After RunSaver: the ticks its savers delivered, and for how long it showed them (from the
  // start to the end, but the time its outputs were off and held a commit of the saver's).
  long long Ticks() const { return ticks_; }
  double SeenSeconds() const { return std::chrono::duration<double>(seen_).count(); }
  // Every idle notification a client asked for, in the order asked.
  std::vector<const FakeIdleNotification*> IdleNotifications() const;

 private:
  struct Globals;
  std::vector<FakeSurface*> Tops() const;
  std::uint32_t Serial();
  FakeSurface* Make(wl_client* client, std::uint32_t id);
  void Commit(FakeSurface& surface);
  void PauseOver();
  void Present(FakeSurface& surface);
  void Notify(wl_client* client, wl_resource* manager, std::uint32_t id, wl_resource* seat,
              std::uint32_t timeout, bool kde);

  FakeSetup setup_;
  wl_display* display_;
  Script script_;
  std::vector<wl_global*> outputs_;
  std::vector<std::unique_ptr<FakeSurface>> surfaces_;  // every surface, in the order made
  std::vector<std::unique_ptr<FakeIdleNotification>> notifications_;
  // The last connection made, while it lasts.
  struct ClientEnd {
    wl_listener gone{};  // first, so that the listener leads back to its end
    wl_client* client = nullptr;
  } client_;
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

}  // namespace tavik::ui::wayland::testing
