#include "ui/posix/socket_claim.hpp"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "ui/posix/descriptors.hpp"

namespace tavik::ui::posix {

namespace {

// A holder that goes between the failed bind and the look leaves its name free: bind again. One
// more try is almost always enough; the bound only ends a name bound and freed over and over.
constexpr int kLooks = 100;

struct Address {
  sockaddr_un address{};
  socklen_t length = 0;
  // The name as the kernel's diagnostics give it: the path's bytes, the leading 0 included.
  std::string_view Name() const {
    return {address.sun_path, length - offsetof(sockaddr_un, sun_path)};
  }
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

// What the kernel tells of the stream socket bound to a name.
struct Binder {
  enum class Found { kUser, kNobody, kCannotTell } found = Found::kCannotTell;
  uid_t user = 0;  // of kUser
};

// The stream sockets bound to a name and not connected: a holder's, which never listens, or a
// listening one of whoever took the name first. A connection accepted from a listening socket
// bears its name too, but is connected, and is not the one that holds it.
constexpr std::uint32_t kUnconnected = (1U << TCP_CLOSE) | (1U << TCP_LISTEN);

// Whose socket `at` is bound to, asked of the kernel's socket diagnostics for local sockets
// (NETLINK_SOCK_DIAG), which give each socket's name and user. It connects to nothing: the
// answer does not depend on the socket's queue, nor on its holder answering. A kernel before
// Linux 5.3 gives no user: kCannotTell.
Binder BinderOf(const Address& at) {
  const OwnedFd diag(socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  // Without a descriptor to ask with, a saver would run beside the first, told as one that
  // cannot tell whose the claim is, when what it lacks is a descriptor.
  if (!diag) {
    ThrowIfNoDescriptorLeft("cannot tell who holds the claim", errno);
    return {};
  }
  struct {
    nlmsghdr header;
    unix_diag_req request;
  } ask{};
  ask.header.nlmsg_len = sizeof ask;
  ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  ask.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  ask.request.sdiag_family = AF_UNIX;
  ask.request.udiag_states = kUnconnected;
  ask.request.udiag_show = UDIAG_SHOW_NAME | UDIAG_SHOW_UID;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (sendto(diag.Get(), &ask, sizeof ask, 0, reinterpret_cast<const sockaddr*>(&kernel),
             sizeof kernel) != static_cast<ssize_t>(sizeof ask)) {
    return {};
  }
  alignas(nlmsghdr) char buffer[32768];
  for (;;) {
    const ssize_t got = recv(diag.Get(), buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return {};
    int left = static_cast<int>(got);
    for (const auto* message = reinterpret_cast<const nlmsghdr*>(buffer); NLMSG_OK(message, left);
         message = NLMSG_NEXT(message, left)) {
      if (message->nlmsg_type == NLMSG_DONE) return {Binder::Found::kNobody};
      if (message->nlmsg_type == NLMSG_ERROR) return {};
      const auto* socket = static_cast<const unix_diag_msg*>(NLMSG_DATA(message));
      if (message->nlmsg_len < NLMSG_LENGTH(sizeof *socket) || socket->udiag_type != SOCK_STREAM) {
        continue;
      }
      bool named = false;
      std::optional<uid_t> user;
      int size = static_cast<int>(message->nlmsg_len - NLMSG_LENGTH(sizeof *socket));
      for (auto* attribute = reinterpret_cast<const rtattr*>(socket + 1); RTA_OK(attribute, size);
           attribute = RTA_NEXT(attribute, size)) {
        const auto* payload = static_cast<const char*>(RTA_DATA(attribute));
        const std::size_t length = RTA_PAYLOAD(attribute);
        if (attribute->rta_type == UNIX_DIAG_NAME) {
          named = std::string_view(payload, length) == at.Name();
        } else if (attribute->rta_type == UNIX_DIAG_UID && length >= sizeof(std::uint32_t)) {
          std::uint32_t value = 0;
          std::memcpy(&value, payload, sizeof value);
          user = static_cast<uid_t>(value);
        }
      }
      if (!named) continue;
      if (!user) return {};
      return {Binder::Found::kUser, *user};
    }
  }
}

}  // namespace

SocketClaim::SocketClaim(std::string_view name)
    : socket_(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  if (!socket_) return;
  const Address at = AddressOf(name);
  for (int look = 0; look < kLooks; ++look) {
    // Bound and never listening: a connection to it is refused at once, whoever makes it.
    if (bind(socket_.Get(), reinterpret_cast<const sockaddr*>(&at.address), at.length) == 0) {
      return;
    }
    if (errno != EADDRINUSE) return;
    const Binder binder = BinderOf(at);
    if (binder.found == Binder::Found::kCannotTell) break;
    if (binder.found == Binder::Found::kUser) {
      found_.holder = static_cast<long>(binder.user);
      found_.state = binder.user == geteuid() ? State::kTaken : State::kTakenByOthers;
      return;
    }
    // Gone since: bind again, a moment later should it come and go over and over.
    const timespec pause{0, 1'000'000};
    nanosleep(&pause, nullptr);
  }
  found_.state = State::kTakenByOthers;
}

}  // namespace tavik::ui::posix
