#include "ui/idle/run_idle.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/pidfd.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <exception>
#include <optional>
#include <string>

#include "ui/runtime/clock.hpp"
#include "ui/idle/idle_source.hpp"
#include "ui/idle/screensaver_service.hpp"
#include "ui/posix/descriptors.hpp"
#include "ui/posix/ending_signals.hpp"
#include "ui/posix/errno_error.hpp"
#include "ui/posix/owned_fd.hpp"
#include "ui/posix/say.hpp"
#include "ui/posix/session.hpp"
#include "ui/posix/wait.hpp"

extern char** environ;

namespace tavik::ui::idle {

namespace {

using namespace std::chrono_literals;

// A signal is passed on to a showing, which ends at once and gives its pointer back; only a
// showing stuck on a display that stopped answering takes longer, ended by its own grace. The
// watch waits for it that long and more before its own grace ends it.
constexpr auto kSignalGrace = 3s;
// How long a showing that was told to end may take before it is killed: less than the watch's
// own grace, so that the watch never ends before its showing.
constexpr auto kShowingGrace = 2s;
// What the child of a showing that could not become the program ends with; no showing of the
// program ends so (0, 1, 2 or 128 + n).
constexpr int kNotStarted = 127;

using posix::Say;

// The program that runs: a descriptor of its own file, the running image itself, which neither a
// rename, a deletion nor another file put at its path changes. Its path, read instead, names
// whatever lies there now ("... (deleted)" once an upgrade removed it).
posix::OwnedFd OpenProgram() {
  posix::ExpectFreeDescriptor("cannot keep the program's own file");
  posix::OwnedFd program(open("/proc/self/exe", O_PATH | O_CLOEXEC));
  if (!program) posix::Fail("cannot keep the program's own file (/proc/self/exe)");
  return program;
}

// Waits for the child to end, however many signals come meanwhile: its status.
int Reap(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// One showing: the program started again from its own descriptor, a child of the watch's that
// ends with it however the watch ends. The kernel kills it should the watch die first (a
// SIGKILL, the watch's grace); the owner ends it otherwise, stopped or not.
class Showing {
 public:
  Showing(int program, const std::vector<std::string>& showing) {
    std::vector<char*> argv;
    for (const std::string& arg : showing) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix::ExpectFreeDescriptor("cannot start the saver");
    const pid_t watch = getpid();
    // No handler of the watch's may run in the child before it becomes the program: the
    // signals wait until then, and find the program's own handlers or the default.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    child_ = fork();
    if (child_ == 0) BecomeShowing(program, argv.data(), watch, before);
    const int error = errno;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (child_ < 0) throw posix::ErrnoError("cannot start the saver", error);
    ended_ = posix::OwnedFd(pidfd_open(child_, 0));
    if (!ended_) {
      const int open_error = errno;
      End(SIGTERM);
      throw posix::ErrnoError("cannot watch the saver", open_error);
    }
  }
  ~Showing() {
    if (child_ > 0) End(SIGTERM);
  }
  Showing(const Showing&) = delete;
  Showing& operator=(const Showing&) = delete;

  // Readable once the showing has ended.
  int Ended() const { return ended_.Get(); }

  // The showing has ended: its status.
  int Status() {
    const int status = Reap(child_);
    child_ = 0;
    return status;
  }

  // Passes `signal_number` on, and continues the showing should it be stopped, so that it ends
  // in good order (its pointer given back); one that has not ended within the grace is killed.
  void End(int signal_number) noexcept {
    if (child_ <= 0) return;
    kill(child_, signal_number);
    kill(child_, SIGCONT);
    if (ended_) {
      // Not the program's one wait: it throws, and an ending signal that came ends none of this.
      pollfd ended{ended_.Get(), POLLIN, 0};
      const auto deadline = Now() + kShowingGrace;
      for (auto now = Now(); now < deadline; now = Now()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        if (poll(&ended, 1, static_cast<int>(left.count())) > 0) break;
      }
    }
    kill(child_, SIGKILL);
    Reap(child_);
    child_ = 0;
  }

 private:
  // In the child, between fork and exec: only calls that are safe there.
  [[noreturn]] static void BecomeShowing(int program, char* const* argv, pid_t watch,
                                         const sigset_t& mask) {
    for (int number = 1; number < NSIG; ++number) {
      struct sigaction action{};
      if (sigaction(number, nullptr, &action) != 0) continue;
      if (action.sa_handler == SIG_IGN || action.sa_handler == SIG_DFL) continue;
      action = {};
      action.sa_handler = SIG_DFL;
      sigaction(number, &action, nullptr);
    }
    // A watch that dies, even by SIGKILL, takes its showing along; one that died before this
    // was set has left the child to another parent.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != watch) _exit(kNotStarted);
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    syscall(SYS_execveat, program, "", argv, environ, AT_EMPTY_PATH);
    _exit(kNotStarted);
  }

  pid_t child_ = 0;
  posix::OwnedFd ended_;
};

// How a showing ended; it has ended by then.
struct Ending {
  int signal_number = 0;  // the ending signal that came meanwhile, passed on to the showing
  bool by_input = false;  // it ended itself with status 0, as input ends it
};

// Runs one showing to its end, or until `user_active` is set meanwhile (a program said the user
// is active), which ends it as input would.
Ending Show(int program, const std::vector<std::string>& argv, bool& user_active) {
  user_active = false;
  Showing showing(program, argv);
  for (;;) {
    if (posix::WaitFor(showing.Ended(), POLLIN, std::chrono::nanoseconds::max()) != 0) {
      const int status = showing.Status();
      if (WIFEXITED(status) && WEXITSTATUS(status) == kNotStarted) {
        throw posix::GaveUp("cannot start the saver from the program's own file");
      }
      return {.by_input = WIFEXITED(status) && WEXITSTATUS(status) == 0};
    }
    if (const int signal_number = posix::EndingSignal()) {
      showing.End(signal_number);
      return {.signal_number = signal_number};
    }
    if (user_active) {
      showing.End(SIGTERM);
      return {};
    }
  }
}

}  // namespace

int RunIdle(unsigned long seconds, const std::vector<std::string>& showing) {
  int signal_number = 0;
  try {
    posix::InstallEndingSignals(kSignalGrace);
    std::optional<Watched> session = WatchSession(std::chrono::seconds(seconds));
    posix::DisarmWatchdog();
    if (!session) return 1;
    Watched& watched = *session;
    if (!watched.claimed) {
      Say("an idle watch already runs on " + watched.where);
      return 0;
    }
    const posix::OwnedFd program = OpenProgram();
    // Players hold the watch off through the session bus, served in every wait from here on.
    bool user_active = false;
    ScreenSaverService service({.count_from_now = [&] { watched.source->CountFromNow(); },
                                .end_showing = [&] { user_active = true; }});
    const posix::ServedAlongside served(service);
    while (signal_number == 0) {
      if (!watched.source->WaitForIdle()) {
        signal_number = posix::EndingSignal();
      } else if (service.Inhibited()) {
        // Held off: the idleness counts again from now, for as long as the inhibition lasts.
        watched.source->CountFromNow();
      } else {
        service.Showing(true);
        const Ending ending = Show(program.Get(), showing, user_active);
        service.Showing(false);
        signal_number = ending.signal_number;
        if (ending.by_input) watched.source->ShowingEndedByInput();
      }
    }
  } catch (const posix::GaveUp& reason) {
    // A signal that cut the start ends the watch as it asked, with nothing to tell.
    if (posix::EndingSignal() == 0) Say(reason.what());
  } catch (const std::exception& error) {
    if (posix::EndingSignal() == 0) Say(std::string("run-time error: ") + error.what());
  }
  if (signal_number == 0) signal_number = posix::EndingSignal();
  if (signal_number != 0) posix::EndBySignal(signal_number);
  return 1;
}

}  // namespace tavik::ui::idle
