#include "ui/x11/x11_session.hpp"

#include <X11/Xlib.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/posix/environment.hpp"
#include "ui/posix/descriptors.hpp"
#include "ui/posix/ending_signals.hpp"
#include "ui/posix/quoted.hpp"
#include "ui/tick_report.hpp"
#include "ui/x11/guest_window.hpp"
#include "ui/x11/saver_claim.hpp"
#include "ui/x11/screen_keeper.hpp"
#include "ui/x11/x11_loop.hpp"
#include "ui/x11/x_errors.hpp"

namespace tavik::ui::x11 {

namespace {

const char* DisplayName() { return posix::Variable("DISPLAY"); }

std::string Where();

// From the claim to the end, a call of Xlib that waits for a reply the server never sends ends
// the program this long after the server's last answer: longer than the loop's own watch takes
// to give a quiet server up, which it does in good order, for as long as it is not stuck.
constexpr auto kStuckLimit = X11Loop::kProbeInterval + X11Loop::kAnswerLimit + std::chrono::seconds(2);

class X11Session final : public posix::Session {
 public:
  X11Session(Display* display, bool guest) : display_(display), guest_(guest) {}
  ~X11Session() override {
    const bool quiet = loop_ && loop_->Quiet();
    loop_.reset();
    if (quiet) return;  // the windows, the grabs and the claim go with the program's connection
    host_.reset();
    claim_.reset();
    XCloseDisplay(display_);
    posix::DisarmWatchdog();
  }

  bool Claim() override {
    if (guest_) return true;
    claim_.emplace(display_);
    return claim_->Held();
  }

  // The host is chosen once; the one loop then draws in its windows.
  int Run() override {
    posix::ArmWatchdog("tavik: " + Where() + " does not answer; giving up\n", kStuckLimit);
    if (guest_) {
      host_ = std::make_unique<GuestWindow>(display_, GuestWindowId(display_));
    } else {
      host_ = std::make_unique<ScreenKeeper>(display_);
    }
    loop_.emplace(display_, *host_, Where());
    return loop_->Run();
  }

  void GiveBack() noexcept override {
    if (loop_ && loop_->Quiet()) return;
    if (loop_) loop_->GiveBack();
    if (host_) host_->Remove();
  }

  void ReportTicks() const override {
    if (!loop_) return;
    const std::vector<std::pair<std::string, const Runtime*>> savers = loop_->Savers();
    for (const auto& [name, saver] : savers) {
      ui::ReportTicks(*saver, savers.size() > 1 ? name.c_str() : nullptr);
    }
  }

 private:
  Display* display_;
  bool guest_;
  std::optional<SaverClaim> claim_;
  std::unique_ptr<X11Host> host_;
  std::optional<X11Loop> loop_;
};

std::optional<std::string> CannotRun(bool for_guest, const posix::Request& request) {
  if (request.guest != for_guest) return "";
  if (DisplayName() == nullptr) return "no X display to run on (DISPLAY is not set)";
  return std::nullopt;
}

std::string Where() {
  const char* name = DisplayName();
  return "the X display " + posix::Quoted(name != nullptr ? name : "");
}

// "the X display ":0.7" has no screen 7 (it has screen 0 only)"
posix::Unreachable NoSuchScreen(const std::string& screen, int screens) {
  const bool number = !screen.empty() && screen.find_first_not_of("-0123456789") == std::string::npos;
  return posix::Unreachable(
      Where() + " has no screen " + (number ? screen : posix::Quoted(screen)) + " (it has " +
      (screens == 1 ? std::string("screen 0 only") : "screens 0 to " + std::to_string(screens - 1)) +
      ")");
}

// The screen part of the display's name (":0.1", "host:0.1"), where it has one.
std::optional<std::string> ScreenPart(const std::string& name) {
  const std::size_t colon = name.rfind(':');
  const std::size_t dot = name.find('.', colon == std::string::npos ? 0 : colon);
  if (colon == std::string::npos || dot == std::string::npos) return std::nullopt;
  return name.substr(dot + 1);
}

std::unique_ptr<posix::Session> Open(const posix::Request& request) {
  posix::ExpectFreeDescriptor("cannot open " + Where());
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    // Xlib refuses a screen number beyond the display's screens as it refuses a display that
    // does not answer: the display without it tells which it was.
    const std::string name = DisplayName() != nullptr ? DisplayName() : "";
    if (const auto screen = ScreenPart(name)) {
      Display* without = XOpenDisplay(name.substr(0, name.size() - screen->size() - 1).c_str());
      if (without != nullptr) {
        const int screens = ScreenCount(without);
        XCloseDisplay(without);
        throw NoSuchScreen(*screen, screens);
      }
    }
    throw posix::Unreachable("cannot open " + Where());
  }
  // Xlib takes a screen number of -1, and the default screen is then read from outside the
  // display's list of screens.
  const int screen = DefaultScreen(display);
  const int screens = ScreenCount(display);
  if (screen < 0 || screen >= screens) {
    XCloseDisplay(display);
    throw NoSuchScreen(std::to_string(screen), screens);
  }
  InstallXErrorHandlers();
  return std::make_unique<X11Session>(display, request.guest);
}

}  // namespace

const posix::Backend kFullScreenBackend = {
    "X11", [](const posix::Request& request) { return CannotRun(false, request); }, Where, Open};
const posix::Backend kGuestBackend = {
    "X11 guest", [](const posix::Request& request) { return CannotRun(true, request); }, Where,
    Open};

}  // namespace tavik::ui::x11
