#include "ui/posix/socket_claim.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

namespace tavik::ui::posix {

namespace {

// A holder binds its name and listens a moment later; one that has not listened within this
// many looks, a millisecond apart, never will.
constexpr int kLooks = 200;

struct Address {
  sockaddr_un address{};
  socklen_t length = 0;
};

Address AddressOf(std::string_view name) {
  const std::string full = "tavik-claim-" + std::to_string(geteuid()) + "-" + std::string(name);
  Address result;
  result.address.sun_family = AF_UNIX;
  // The first byte stays 0: the abstract namespace. The name is not 0-terminated there.
  const std::size_t size = std::min(full.size(), sizeof result.address.sun_path - 1);
  std::memcpy(result.address.sun_path + 1, full.data(), size);
  result.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + size);
  return result;
}

// The user of the process that listens on `address`; nothing when none answers.
std::optional<uid_t> ListenerOf(const Address& at) {
  const OwnedFd probe(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!probe) return std::nullopt;
  if (connect(probe.Get(), reinterpret_cast<const sockaddr*>(&at.address), at.length) != 0) {
    return std::nullopt;
  }
  ucred peer{};
  socklen_t size = sizeof peer;
  if (getsockopt(probe.Get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return std::nullopt;
  return peer.uid;
}

}  // namespace

SocketClaim::SocketClaim(std::string_view name)
    : socket_(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  if (!socket_) return;
  const Address at = AddressOf(name);
  for (int look = 0; look < kLooks; ++look) {
    if (bind(socket_.Get(), reinterpret_cast<const sockaddr*>(&at.address), at.length) == 0) {
      // Listening lets the next one ask whose it is; it is never accepted.
      listen(socket_.Get(), SOMAXCONN);
      return;
    }
    if (errno != EADDRINUSE) return;
    if (const auto user = ListenerOf(at)) {
      holder_ = static_cast<long>(*user);
      state_ = *user == geteuid() ? State::kTaken : State::kTakenByOthers;
      return;
    }
    // Bound and not listening yet, or gone since: look again.
    const timespec pause{0, 1'000'000};
    nanosleep(&pause, nullptr);
  }
  state_ = State::kTakenByOthers;
}

}  // namespace tavik::ui::posix
