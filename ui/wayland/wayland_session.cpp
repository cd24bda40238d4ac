#include "ui/wayland/wayland_session.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "ui/posix/environment.hpp"
#include "ui/posix/descriptors.hpp"
#include "ui/posix/ending_signals.hpp"
#include "ui/posix/quoted.hpp"
#include "ui/posix/socket_claim.hpp"
#include "ui/runtime/tick_report.hpp"
#include "ui/wayland/wayland_backend.hpp"

namespace tavik::ui::wayland {

using posix::Variable;

// What tells this compositor from another, however the saver reached it (by the full path of its
// socket, by a name under one runtime folder or another, or by a socket it handed over): the
// process that listens, or that made the pair of a socket handed over. Where that process is not
// to be seen (another process namespace), the socket file it listens on.
std::optional<std::string> CompositorKey(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.pid > 0) {
    return "compositor-" + std::to_string(peer.pid);
  }
  sockaddr_un address{};
  socklen_t length = sizeof address;
  struct stat file{};
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
      length > offsetof(sockaddr_un, sun_path) && address.sun_path[0] != '\0' &&
      stat(address.sun_path, &file) == 0) {
    return "socket-" + std::to_string(file.st_dev) + "-" + std::to_string(file.st_ino);
  }
  return std::nullopt;
}

std::string Where() {
  // The library takes a socket handed over before the one named.
  if (Variable("WAYLAND_SOCKET") != nullptr) return "the Wayland display of WAYLAND_SOCKET";
  const char* name = Variable("WAYLAND_DISPLAY");
  return "the Wayland display " + posix::Quoted(name != nullptr ? name : "");
}

namespace {

class WaylandSession final : public posix::Session {
 public:
  // `where`: the display as the messages name it, told before the library took WAYLAND_SOCKET
  // from the environment.
  WaylandSession(wl_display* display, std::string where)
      : display_(display, wl_display_disconnect), where_(std::move(where)) {}
  ~WaylandSession() override { backend_.reset(); }

  posix::ClaimFound Claim() override {
    const auto key = CompositorKey(wl_display_get_fd(display_.get()));
    if (!key) return {};  // nothing to key a claim on: the saver runs unclaimed
    // Anyone may take the name first; only a saver of this user keeps this one from running.
    claim_.emplace(*key);
    return claim_->Found();
  }

  // The saver makes descriptors as it draws (shared memory for each output's buffers, and the
  // library's copy of each as it sends it): one lacking is told as such, not as a fault of the
  // saver or a connection lost.
  int Run() override {
    const std::string what = "cannot draw on " + where_;
    try {
      backend_.emplace(display_.get(), where_);
      return backend_->Run();
    } catch (const std::system_error& error) {
      if (error.code().category() == std::generic_category()) {
        posix::ThrowIfNoDescriptorLeft(what, error.code().value());
      }
      throw;
    } catch (const CompositorLost&) {
      posix::ThrowIfNoDescriptorLeft(what, wl_display_get_error(display_.get()));
      throw;
    }
  }

  void GiveBack() noexcept override {
    if (backend_) backend_->GiveBack();
  }

  wl_display* Display() const { return display_.get(); }

  void ReportTicks() const override {
    if (!backend_) return;
    for (const auto& [name, saver] : backend_->Savers()) ui::ReportTicks(*saver, name.c_str());
  }

 private:
  std::unique_ptr<wl_display, decltype(&wl_display_disconnect)> display_;
  std::string where_;
  std::optional<posix::SocketClaim> claim_;
  std::optional<WaylandBackend> backend_;
};

std::optional<std::string> CannotRun(const posix::Request& request) {
  if (request.guest) return "";
  if (Variable("WAYLAND_DISPLAY") == nullptr && Variable("WAYLAND_SOCKET") == nullptr) {
    return "no Wayland display to run on (WAYLAND_DISPLAY is not set)";
  }
  return std::nullopt;
}

// Why the descriptor that WAYLAND_SOCKET names cannot be a connection to a compositor, or
// nothing. The library would take any number: a standard descriptor, which it closes when the
// connection fails (stderr, with the message that would have said so), or one of the saver's own.
std::optional<std::string> NotAConnection(const char* given) {
  const std::string_view text = given;
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != text.npos) {
    return "is not the number of a file descriptor";
  }
  const int fd = std::stoi(std::string(text));
  if (fd <= STDERR_FILENO) return "names a standard descriptor, not a connection";
  if (posix::IsEndingSignalPipe(fd)) return "names no descriptor that was handed over";
  struct stat file{};
  if (fstat(fd, &file) != 0) return "names no open descriptor";
  if (!S_ISSOCK(file.st_mode)) return "names a descriptor that is not a socket";
  int domain = 0;
  int type = 0;
  socklen_t size = sizeof domain;
  const bool local = getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &size) == 0 &&
                     domain == AF_UNIX;
  size = sizeof type;
  if (!local || getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_STREAM) {
    return "names a socket that is not a local stream";
  }
  sockaddr_un peer{};
  socklen_t length = sizeof peer;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) {
    return "names a socket that is not connected";
  }
  return std::nullopt;
}

}  // namespace

wl_display* Connect() {
  if (const char* given = Variable("WAYLAND_SOCKET")) {
    if (const auto why = NotAConnection(given)) {
      throw posix::Unreachable("WAYLAND_SOCKET=" + posix::Quoted(given) + " " + *why);
    }
  }
  const std::string where = Where();
  if (Variable("WAYLAND_SOCKET") == nullptr) {
    // The library says so of a path too long for a socket, but names the path whole.
    const char* name = Variable("WAYLAND_DISPLAY");
    const char* runtime = Variable("XDG_RUNTIME_DIR");
    const std::size_t length =
        name[0] == '/' ? std::strlen(name)
                       : (runtime != nullptr ? std::strlen(runtime) + 1 : 0) + std::strlen(name);
    if (length >= sizeof sockaddr_un{}.sun_path) {
      throw posix::Unreachable("cannot reach " + where + ": its socket's path is " +
                               std::to_string(length) + " bytes long, more than a socket takes");
    }
  }
  posix::ExpectFreeDescriptor("cannot reach " + where);
  // The library prints what goes wrong on the connection (a descriptor it could not copy, a
  // compositor gone) and keeps it as the display's error, which the program tells on its line.
  wl_log_set_handler_client([](const char*, va_list) {});
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) throw posix::Unreachable("cannot reach " + where);
  return display;
}

namespace {

std::unique_ptr<posix::Session> Open(const posix::Request&) {
  const std::string where = Where();  // before the library took WAYLAND_SOCKET
  auto session = std::make_unique<WaylandSession>(Connect(), where);
  if (wl_display_roundtrip(session->Display()) < 0) {
    throw posix::GaveUp("lost the connection to the Wayland compositor");
  }
  return session;
}

}  // namespace

const posix::Backend kBackend = {"Wayland", CannotRun, Where, Open};

}  // namespace tavik::ui::wayland
