#include "ui/x11/x11_session.hpp"

#include <X11/Xlib.h>

#include <memory>
#include <optional>
#include <string>

#include "ui/posix/environment.hpp"
#include "ui/tick_report.hpp"
#include "ui/x11/guest_window.hpp"
#include "ui/x11/saver_claim.hpp"
#include "ui/x11/screen_keeper.hpp"
#include "ui/x11/x11_loop.hpp"
#include "ui/x11/x_errors.hpp"

namespace tavik::ui::x11 {

namespace {

const char* DisplayName() { return posix::Variable("DISPLAY"); }

class X11Session final : public posix::Session {
 public:
  X11Session(Display* display, bool guest) : display_(display), guest_(guest) {}
  ~X11Session() override {
    loop_.reset();
    keeper_.reset();
    guest_window_.reset();
    claim_.reset();
    XCloseDisplay(display_);
  }

  bool Claim() override {
    if (guest_) return true;
    claim_.emplace(display_);
    return claim_->Held();
  }

  // The window is chosen once; the one loop then draws in it, with the keeper's duties for a
  // full screen.
  int Run() override {
    if (guest_) {
      guest_window_.emplace(display_, GuestWindowId(display_));
      loop_.emplace(display_, guest_window_->AsTarget());
    } else {
      keeper_.emplace(display_);
      loop_.emplace(display_, Target{keeper_->Main(), keeper_->Width(), keeper_->Height(),
                                     &keeper_->Colours(), &*keeper_});
    }
    return loop_->Run();
  }

  void GiveBack() noexcept override {
    if (loop_) loop_->GiveBack();
    if (keeper_) keeper_->Remove();
  }

  void ReportTicks() const override {
    if (loop_ && loop_->Saver() != nullptr) ui::ReportTicks(*loop_->Saver());
  }

 private:
  Display* display_;
  bool guest_;
  std::optional<SaverClaim> claim_;
  std::optional<ScreenKeeper> keeper_;
  std::optional<GuestWindow> guest_window_;
  std::optional<X11Loop> loop_;
};

std::optional<std::string> CannotRun(bool for_guest, const posix::Request& request) {
  if (request.guest != for_guest) return "";
  if (DisplayName() == nullptr) return "no X display to run on (DISPLAY is not set)";
  return std::nullopt;
}

std::string Where() {
  const char* name = DisplayName();
  return std::string("the X display \"") + (name != nullptr ? name : "") + "\"";
}

std::unique_ptr<posix::Session> Open(const posix::Request& request) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) throw posix::Unreachable("cannot open " + Where());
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
