// tavik: the saver on Linux. The program opens the standard descriptors, checks its command line
// and answers --help and --version, installs the ending signals, and walks its table of backends
// (backends.*): the first that can run for the request runs, on the display it connects to, once
// it holds that display's claim.
// How the program ends is decided here alone: the message, the pointer given back, the status.
#include <sys/prctl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/idle/idle_option.hpp"
#include "ui/idle/run_idle.hpp"
#include "ui/posix/ending_signals.hpp"
#include "ui/posix/environment.hpp"
#include "ui/posix/quoted.hpp"
#include "ui/posix/say.hpp"
#include "ui/posix/session.hpp"
#include "ui/posix/standard_descriptors.hpp"
#include "ui/program/backends.hpp"
#include "ui/x11/x11_session.hpp"

namespace {

using namespace std::chrono_literals;
using tavik::ui::posix::Backend;
using tavik::ui::posix::Request;
using tavik::ui::posix::Session;
namespace posix = tavik::ui::posix;

// How long a signal may wait for the loop to end the program before it ends it itself.
constexpr auto kSignalGrace = 300ms;

constexpr char kUsage[] =
    "Usage: tavik [-h | --help | --version | -root | --window-id ID | --idle SECONDS]\n"
    "A full-screen bubble screen saver: any key, click or movement of the pointer ends it.\n"
    "\n"
    "  -h, --help           print this help and exit\n"
    "  --version            print the version and exit\n"
    "  -root, --root        draw in the window named by XSCREENSAVER_WINDOW, or on the root\n"
    "                       window, as XScreenSaver runs its display modes\n"
    "  --window-id ID       draw in the window ID, as XSCREENSAVER_WINDOW=ID does\n"
    "  --idle SECONDS       stay in the session and show the saver each time the user has\n"
    "                       been idle for SECONDS\n"
    "\n"
    "tavik covers every output of the Wayland compositor that WAYLAND_DISPLAY or\n"
    "WAYLAND_SOCKET names, otherwise every screen of the X display that DISPLAY names.\n"
    "It ends with status 0 on input, 1 when it cannot run or gives up on its display,\n"
    "2 for a mistake on its command line, and 128+N when signal N ends it.\n";

// A mistake on the command line: told on one line, with status 2, before any display is looked
// at, since a typo that covered the screen would look like a saver that works.
constexpr int kUsageError = 2;

enum class Answer { kNone, kHelp, kVersion };

struct CommandLine {
  Answer answer = Answer::kNone;  // the first of --help and --version, which win over the rest
  Request request;
  const char* window_id = nullptr;
  std::string mistake;  // the first one, empty when there is none
};

// Besides our own options, those that XScreenSaver gives its display modes: -root, which its
// settings write back as --root, and the preview's --window-id ID (with XSCREENSAVER_WINDOW
// naming the same window), in either spelling.
CommandLine Parse(const std::vector<std::string>& args) {
  CommandLine line;
  const std::size_t argc = args.size();
  for (std::size_t i = 1; i < argc; ++i) {
    const std::string_view arg = args[i];
    std::string mistake;
    if (arg == "-h" || arg == "--help" || arg == "--version") {
      if (line.answer == Answer::kNone) {
        line.answer = arg == "--version" ? Answer::kVersion : Answer::kHelp;
      }
    } else if (arg == "-root" || arg == "--root") {
      line.request.guest = true;
    } else if (arg == "-window-id" || arg == "--window-id") {
      if (i + 1 < argc && !args[i + 1].empty()) {
        line.window_id = args[++i].c_str();
        line.request.guest = true;
        if (!tavik::ui::x11::IsWindowId(line.window_id)) {
          mistake = std::string(arg) + " takes a window id, not " + posix::Quoted(line.window_id);
        }
      } else {
        mistake = std::string(arg) + " needs the id of a window";
      }
    } else {
      mistake = (arg.starts_with('-') ? "unknown option " : "unexpected argument ") +
                posix::Quoted(arg);
    }
    if (line.mistake.empty()) line.mistake = mistake;
  }
  return line;
}

// XScreenSaver names the window to draw in through XSCREENSAVER_WINDOW, and the guest reads it
// from there: a window given on the command line takes its place. Either asks for a guest.
Request RequestOf(const CommandLine& line) {
  Request request = line.request;
  if (line.window_id != nullptr) setenv("XSCREENSAVER_WINDOW", line.window_id, 1);
  if (posix::Variable("XSCREENSAVER_WINDOW") != nullptr) request.guest = true;
  return request;
}

using posix::Say;

// Runs one step of the start. What it throws is told on the program's one line, as an end by
// what the display or the machine did, or as an error of the saver's; either ends the program.
template <typename Step>
bool Started(Step&& step) {
  try {
    step();
    return true;
  } catch (const posix::GaveUp& reason) {
    Say(reason.what());
  } catch (const std::exception& error) {
    Say(std::string("run-time error: ") + error.what());
  }
  return false;
}

// Runs the saver of an open session and ends the program as the way it ended asks.
int RunSession(std::unique_ptr<Session> session, const std::string& where) {
  int signal_number = 0;
  int status = 1;
  try {
    const posix::ClaimFound claim = session->Claim();
    posix::DisarmWatchdog();
    if (claim.state == posix::ClaimFound::State::kTaken) {
      // A second saver on the display would only cover the first and fight it for the input.
      Say("a saver already runs on " + where);
      return 0;
    }
    if (claim.state == posix::ClaimFound::State::kTakenByOthers) {
      Say("the claim on " + where + " is " +
          (claim.holder >= 0 ? "held by user " + std::to_string(claim.holder)
                             : "taken by a process whose user cannot be told") +
          "; running all the same");
    }
    signal_number = session->Run();
#ifdef TAVIK_REPORT_TICKS
    session->ReportTicks();
#endif
    status = 0;
  } catch (const posix::GaveUp& reason) {
    session->GiveBack();
    Say(reason.what());
  } catch (const std::exception& error) {
    session->GiveBack();
    Say(std::string("run-time error: ") + error.what());
  }
  session.reset();  // the display goes before the signal ends the program
  if (signal_number != 0) posix::EndBySignal(signal_number);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (!posix::OpenStandardDescriptors()) return 1;
  // The program goes by the name it was started under (ps, pkill -x), also where it was
  // started from a descriptor of its file, as the idle watch starts each showing.
  if (argc > 0 && argv[0] != nullptr) {
    const char* slash = std::strrchr(argv[0], '/');
    const char* name = slash != nullptr ? slash + 1 : argv[0];
    if (*name != '\0') prctl(PR_SET_NAME, name);
  }
  // --idle and its value are taken out first: what is left is the command line of each showing,
  // read as the saver's own.
  const tavik::ui::idle::IdleOption idle = tavik::ui::idle::ReadIdleOption(argc, argv);
  const CommandLine line = Parse(idle.showing);
  if (line.answer != Answer::kNone) {
    if (line.answer == Answer::kHelp) {
      std::fputs(kUsage, stdout);
    } else {
      std::puts("tavik " TAVIK_VERSION);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  std::string mistake = line.mistake.empty() ? idle.error : line.mistake;
  if (mistake.empty() && idle.seconds && line.window_id != nullptr) {
    mistake = "--idle cannot be used with --window-id";
  }
  if (!mistake.empty()) {
    Say(mistake + "; \"tavik --help\" lists the options");
    return kUsageError;
  }
  if (idle.seconds) return tavik::ui::idle::RunIdle(*idle.seconds, idle.showing);
  const Request request = RequestOf(line);
  if (!Started([] { posix::InstallEndingSignals(kSignalGrace); })) return 1;

  std::unique_ptr<Session> session;
  std::string where;
  const auto open = [&](const Backend& backend) {
    where = backend.where();  // before the display library takes WAYLAND_SOCKET
    session = backend.open(request);
  };
  const Backend* opened = nullptr;
  if (!Started([&] { opened = tavik::ui::program::OpenFirst(request, open); }) || !opened) return 1;
  return RunSession(std::move(session), where);
}
