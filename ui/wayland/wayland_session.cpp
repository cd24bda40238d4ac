#include "ui/wayland/wayland_session.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <wayland-client.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "ui/posix/file_claim.hpp"
#include "ui/tick_report.hpp"
#include "ui/wayland/wayland_backend.hpp"

namespace tavik::ui::wayland {

namespace {

const char* Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

// What tells this compositor from another: the path of the socket it listens on (the one the
// connection reached, however WAYLAND_DISPLAY named it), or for a socket handed over, which has
// no path, the compositor's process.
std::string CompositorName(int fd) {
  sockaddr_un address{};
  socklen_t length = sizeof address;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
      length > offsetof(sockaddr_un, sun_path) && address.sun_path[0] != '\0') {
    std::string path(address.sun_path);
    for (char& c : path) {
      if (c == '/') c = '_';
    }
    return path;
  }
  ucred peer{};
  socklen_t size = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0) {
    return "pid-" + std::to_string(peer.pid);
  }
  return "unknown";
}

namespace {

class WaylandSession final : public posix::Session {
 public:
  explicit WaylandSession(wl_display* display) : display_(display, wl_display_disconnect) {}
  ~WaylandSession() override { backend_.reset(); }

  bool Claim() override {
    const char* runtime = Variable("XDG_RUNTIME_DIR");
    if (runtime == nullptr) return true;  // nowhere to keep a claim: the saver runs unclaimed
    claim_.emplace(std::string(runtime) + "/tavik-" +
                   CompositorName(wl_display_get_fd(display_.get())) + ".lock");
    return claim_->Held();
  }

  int Run() override {
    backend_.emplace(display_.get());
    return backend_->Run();
  }

  void GiveBack() noexcept override {
    if (backend_) backend_->GiveBack();
  }

  void ReportTicks() const override {
    if (!backend_) return;
    for (const auto& [name, saver] : backend_->Savers()) ui::ReportTicks(*saver, name.c_str());
  }

 private:
  std::unique_ptr<wl_display, decltype(&wl_display_disconnect)> display_;
  std::optional<posix::FileClaim> claim_;
  std::optional<WaylandBackend> backend_;
};

std::optional<std::string> CannotRun(const posix::Request& request) {
  if (request.guest) return "";
  if (Variable("WAYLAND_DISPLAY") == nullptr && Variable("WAYLAND_SOCKET") == nullptr) {
    return "no Wayland display to run on (WAYLAND_DISPLAY is not set)";
  }
  return std::nullopt;
}

std::string Where() {
  // The library takes a socket handed over before the one named.
  if (Variable("WAYLAND_SOCKET") != nullptr) return "the Wayland display of WAYLAND_SOCKET";
  const char* name = Variable("WAYLAND_DISPLAY");
  return std::string("the Wayland display \"") + (name != nullptr ? name : "") + "\"";
}

std::unique_ptr<posix::Session> Open(const posix::Request&) {
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) throw posix::Unreachable("cannot reach " + Where());
  auto session = std::make_unique<WaylandSession>(display);
  if (wl_display_roundtrip(display) < 0) {
    throw posix::GaveUp("lost the connection to the Wayland compositor");
  }
  return session;
}

}  // namespace

const posix::Backend kBackend = {"Wayland", CannotRun, Where, Open};

}  // namespace tavik::ui::wayland
