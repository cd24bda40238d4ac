#include "ui/idle/run_idle.hpp"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/pidfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <exception>
#include <string>

#include "ui/idle/idle_source.hpp"
#include "ui/idle/screensaver_service.hpp"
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
// How long the display may take to answer at the start.
constexpr auto kFirstAnswer = 5s;

using posix::Say;

std::string ProgramFile() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "/proc/self/exe";
  return std::string(path, static_cast<std::size_t>(length));
}

// Waits for the child to end, however many signals come meanwhile.
void Reap(pid_t child) {
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// Runs one showing to its end, or until `user_active` is set meanwhile (a program said the user
// is active), which ends it as input would. Returns the ending signal that came meanwhile,
// passed on to the showing, which has ended by the return; 0 if none came.
int Show(const std::vector<std::string>& showing, bool& user_active) {
  user_active = false;
  std::vector<char*> argv;
  for (const std::string& arg : showing) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  // The program's file, by its name, so that the showing goes by the program's name too (in
  // ps, for pkill -x); should that file be gone (replaced by an upgrade), the very program
  // that runs.
  int failed = posix_spawn(&child, ProgramFile().c_str(), nullptr, nullptr, argv.data(), environ);
  if (failed != 0) {
    failed = posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv.data(), environ);
  }
  if (failed != 0) throw posix::ErrnoError("cannot start the saver", failed);
  const posix::OwnedFd ended(pidfd_open(child, 0));
  if (!ended) {
    const int error = errno;
    kill(child, SIGTERM);
    Reap(child);
    throw posix::ErrnoError("cannot watch the saver", error);
  }
  for (;;) {
    if (posix::WaitFor(ended.Get(), POLLIN, std::chrono::nanoseconds::max()) != 0) {
      Reap(child);
      return 0;
    }
    if (const int signal_number = posix::EndingSignal()) {
      kill(child, signal_number);
      Reap(child);
      return signal_number;
    }
    if (user_active) {
      kill(child, SIGTERM);
      Reap(child);
      return 0;
    }
  }
}

}  // namespace

int RunIdle(unsigned long seconds, const std::vector<std::string>& showing) {
  int signal_number = 0;
  try {
    posix::InstallEndingSignals(kSignalGrace);
    posix::ArmWatchdog("tavik: the display does not answer; giving up\n", kFirstAnswer);
    Watched watched = WatchSession(std::chrono::seconds(seconds));
    posix::DisarmWatchdog();
    if (!watched.claimed) {
      Say("an idle watch already runs on " + watched.where);
      return 0;
    }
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
        signal_number = Show(showing, user_active);
        service.Showing(false);
      }
    }
  } catch (const posix::GaveUp& reason) {
    Say(reason.what());
  } catch (const std::exception& error) {
    Say(std::string("run-time error: ") + error.what());
  }
  if (signal_number != 0) posix::EndBySignal(signal_number);
  return 1;
}

}  // namespace tavik::ui::idle
