#include "ui/program/backends.hpp"

#include <string>
#include <vector>

#include "ui/posix/answer_watch.hpp"
#include "ui/posix/ending_signals.hpp"
#include "ui/posix/say.hpp"
#include "ui/wayland/wayland_session.hpp"
#include "ui/x11/x11_session.hpp"

namespace tavik::ui::program {

namespace {

// On a Wayland compositor, as every Wayland client finds one (WAYLAND_DISPLAY, or a socket
// handed over in WAYLAND_SOCKET), since an X client there reaches neither the whole screen nor
// the keyboard; otherwise on the X display that DISPLAY names. XScreenSaver's display modes are
// X guests wherever XScreenSaver runs, Xwayland included.
const posix::Backend kBackends[] = {
    wayland::kBackend,
    x11::kFullScreenBackend,
    x11::kGuestBackend,
};

}  // namespace

const posix::Backend* OpenFirst(const posix::Request& request,
                                const std::function<void(const posix::Backend&)>& open) {
  std::vector<const posix::Backend*> candidates;
  std::vector<std::string> reasons;  // why the others cannot run, told if none runs
  for (const posix::Backend& backend : kBackends) {
    if (const auto why = backend.cannot_run(request)) {
      if (!why->empty()) reasons.push_back(*why);
    } else {
      candidates.push_back(&backend);
    }
  }
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    posix::ArmWatchdog("tavik: " + candidates[i]->where() + " does not answer; giving up\n",
                       posix::kAnswerLimit);
    try {
      open(*candidates[i]);
      return candidates[i];
    } catch (const posix::Unreachable& reason) {
      posix::DisarmWatchdog();
      const bool more = i + 1 < candidates.size();
      posix::Say(reason.what() + (more ? std::string("; trying ") + candidates[i + 1]->name : ""));
    }
  }
  for (const std::string& reason : reasons) posix::Say(reason);
  return nullptr;
}

}  // namespace tavik::ui::program
