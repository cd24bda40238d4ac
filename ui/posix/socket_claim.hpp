#pragma once

#include <sys/types.h>

#include <string_view>

#include "ui/posix/owned_fd.hpp"
#include "ui/posix/session.hpp"

namespace tavik::ui::posix {

// A claim that one process of a user holds at a time: a socket bound to a name of Linux's
// abstract socket namespace, which belongs to no folder, leaves no file behind and goes with the
// process however it ends, SIGKILL included. Binding is the one atomic step, so two processes
// that start at the same moment cannot both hold it, and a name that is bound is held.
//
// Any user can bind any such name first, so a name that is taken is honoured only when the
// socket bound to it is of this user. The kernel's socket diagnostics tell whose it is without
// a connection: the holder never listens, so nobody can queue connections on it, and no
// connection another user makes, holds or floods changes the answer. Where no socket can be made
// the claim counts as held all the same: a saver that runs unclaimed does less harm than a
// screen left uncovered.
class SocketClaim final {
 public:
  // kHeld: by this process, or nobody can hold it here; kTaken: by another process of this user;
  // kTakenByOthers: by a socket of another user, or of one that cannot be told: not honoured.
  using State = ClaimFound::State;

  // `name`: what is claimed; the user's id is added to it. Throws GaveUp when the name is taken
  // and no descriptor is left to ask whose it is.
  explicit SocketClaim(std::string_view name);

  State Get() const { return found_.state; }
  // Of kTakenByOthers: the user whose socket holds the name, -1 when that cannot be told.
  long Holder() const { return found_.holder; }
  const ClaimFound& Found() const { return found_; }

 private:
  OwnedFd socket_;
  ClaimFound found_;
};

}  // namespace tavik::ui::posix
