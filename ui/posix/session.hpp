#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

// What a Linux backend gives the program (ui/program), which walks a table of them and holds
// the one policy for how the saver ends. A backend includes this, never the program.
namespace tavik::ui::posix {

// What the command line and the environment ask for.
struct Request {
  bool guest = false;  // XScreenSaver's display modes: draw in a window that is given
};

// The saver ended because of what the display or another client did, not by an error of its
// own: the program tells the message as it is and ends with status 1.
class GaveUp : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The display that the environment names cannot be reached; the program tries the next backend.
class Unreachable : public GaveUp {
 public:
  using GaveUp::GaveUp;
};

// What a session's claim on its display found, for the program to act on and to tell.
struct ClaimFound {
  enum class State {
    kHeld,           // by this saver, or the display has nothing to key a claim on
    kTaken,          // by another saver of this user: this one does not run
    kTakenByOthers,  // by another user, or by one that cannot be told: not honoured, it runs
  };
  State state = State::kHeld;
  long holder = -1;  // of kTakenByOthers: the user, -1 when that cannot be told
};

// A backend connected to its display.
class Session {
 public:
  virtual ~Session() = default;

  // Takes the display's claim, and says what it found; the program tells the user.
  virtual ClaimFound Claim() = 0;
  // Runs the saver. Returns 0 once it is unloaded, or the number of the ending signal that came
  // first. Errors the saver does not trap, and GaveUp, propagate as exceptions.
  virtual int Run() = 0;
  // After such an exception: the pointer shown, the windows gone. Never throws.
  virtual void GiveBack() noexcept = 0;
  // For the measuring build: how many ticks each saver delivered, on stderr.
  virtual void ReportTicks() const = 0;
};

// One row of the program's table of backends.
struct Backend {
  const char* name;
  // Why it cannot run for the request here, for the user (empty: it is not for that request),
  // or nothing when it can try.
  std::optional<std::string> (*cannot_run)(const Request& request);
  // The display it runs on, for messages: the X display ":0".
  std::string (*where)();
  // Connects to the display, which has answered once by the return. Throws Unreachable.
  std::unique_ptr<Session> (*open)(const Request& request);
};

}  // namespace tavik::ui::posix
