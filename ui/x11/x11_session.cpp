#include "ui/x11/x11_session.hpp"

#include <X11/Xlib.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/posix/environment.hpp"
#include "ui/posix/ending_signals.hpp"
#include "ui/runtime/tick_report.hpp"
#include "ui/x11/guest_window.hpp"
#include "ui/x11/saver_claim.hpp"
#include "ui/x11/screen_keeper.hpp"
#include "ui/x11/x11_loop.hpp"
#include "ui/x11/x_display.hpp"
#include "ui/x11/x_errors.hpp"

namespace tavik::ui::x11 {

namespace {

const char* DisplayName() { return posix::Variable("DISPLAY"); }

// From the claim to the end, a call of Xlib that waits for a reply the server never sends ends
// the program this long after the server's last answer: longer than the loop's own watch takes
// to give a quiet server up, which it does in good order, for as long as it is not stuck.
constexpr auto kStuckLimit =
    posix::kProbeInterval + posix::kAnswerLimit + std::chrono::seconds(2);

class X11Session final : public posix::Session {
 public:
  X11Session(Display* display, bool guest) : display_(display), guest_(guest) {}
  ~X11Session() override {
    const bool quiet = loop_ && loop_->Quiet();
    loop_.reset();
    if (quiet) return;  // the windows and the claim go with the program's connection
    host_.reset();
    claim_.reset();
    XCloseDisplay(display_);
    posix::DisarmWatchdog();
  }

  posix::ClaimFound Claim() override {
    if (guest_) return {};
    claim_.emplace(display_, SaverSelections(display_));
    return {claim_->Held() ? posix::ClaimFound::State::kHeld : posix::ClaimFound::State::kTaken};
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
  std::optional<SelectionClaim> claim_;
  std::unique_ptr<X11Host> host_;
  std::optional<X11Loop> loop_;
};

std::optional<std::string> CannotRun(bool for_guest, const posix::Request& request) {
  if (request.guest != for_guest) return "";
  if (DisplayName() == nullptr) return "no X display to run on (DISPLAY is not set)";
  return std::nullopt;
}

std::unique_ptr<posix::Session> Open(const posix::Request& request) {
  return std::make_unique<X11Session>(OpenDisplay(), request.guest);
}

}  // namespace

bool IsWindowId(const char* text) { return ParseWindowId(text).has_value(); }

const posix::Backend kFullScreenBackend = {
    "X11", [](const posix::Request& request) { return CannotRun(false, request); }, Where, Open};
const posix::Backend kGuestBackend = {
    "X11 guest", [](const posix::Request& request) { return CannotRun(true, request); }, Where,
    Open};

}  // namespace tavik::ui::x11
