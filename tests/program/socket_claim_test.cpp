// The claim on a name, one process of a user at a time: told whose it is by the socket bound to
// the name, never by a connection, so that what is queued on a socket changes nothing, and no
// connection can be queued on a holder.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "ui/posix/owned_fd.hpp"
#include "ui/posix/socket_claim.hpp"

namespace tavik::ui::posix {
namespace {

using State = SocketClaim::State;

// A name no other test or saver uses.
std::string NameOfThisTest() {
  return "test-" + std::to_string(getpid()) + "-" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// A stream socket of this process, bound or connected to the abstract name that a claim on
// `name` takes.
class NameSocket {
 public:
  explicit NameSocket(const std::string& name) {
    const std::string full = "tavik-claim-" + std::to_string(geteuid()) + "-" + name;
    address_.sun_family = AF_UNIX;
    std::memcpy(address_.sun_path + 1, full.data(), full.size());
    length_ = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + full.size());
  }
  bool Bind() {
    fd_ = OwnedFd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    return bind(fd_.Get(), Address(), length_) == 0;
  }
  // 0, or the errno of a connect that does not wait.
  int Connect() {
    fd_ = OwnedFd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    return connect(fd_.Get(), Address(), length_) == 0 ? 0 : errno;
  }
  int Get() const { return fd_.Get(); }

 private:
  const sockaddr* Address() const { return reinterpret_cast<const sockaddr*>(&address_); }
  OwnedFd fd_;
  sockaddr_un address_{};
  socklen_t length_ = 0;
};

TEST(SocketClaim, OneHolderAtATimeUntilItGoes) {
  const std::string name = NameOfThisTest();
  std::optional<SocketClaim> first(std::in_place, name);
  EXPECT_EQ(first->Get(), State::kHeld);
  const SocketClaim second(name);
  EXPECT_EQ(second.Get(), State::kTaken);
  EXPECT_EQ(SocketClaim("other-" + name).Get(), State::kHeld);
  first.reset();
  EXPECT_EQ(SocketClaim(name).Get(), State::kHeld);
}

// Whatever is done to the socket that holds the name, the answer is whose it is: here this
// user's, listening, with its queue full of connections nobody accepts.
TEST(SocketClaim, TellsTheHolderHoweverFullItsQueue) {
  const std::string name = NameOfThisTest();
  NameSocket holder(name);
  ASSERT_TRUE(holder.Bind());
  ASSERT_EQ(listen(holder.Get(), 0), 0);
  std::vector<NameSocket> queued;
  int error = 0;
  while (error == 0 && queued.size() < 100) {
    error = queued.emplace_back(name).Connect();
  }
  ASSERT_EQ(error, EAGAIN) << "the queue did not fill";
  const SocketClaim claim(name);
  EXPECT_EQ(claim.Get(), State::kTaken);
}

// A holder never listens: a connection to it is refused at once, so nothing can be queued on it.
TEST(SocketClaim, HolderTakesNoConnection) {
  const std::string name = NameOfThisTest();
  const SocketClaim claim(name);
  ASSERT_EQ(claim.Get(), State::kHeld);
  EXPECT_EQ(NameSocket(name).Connect(), ECONNREFUSED);
}

}  // namespace
}  // namespace tavik::ui::posix
