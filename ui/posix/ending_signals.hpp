#pragma once

#include <chrono>
#include <string_view>

// The signals that end a process by default, and that the saver is asked to end by (TERM,
// INT, HUP, ALRM, PIPE, USR1, USR2), end it whatever the display server does. The handler notes
// the first and wakes the loop through a pipe that the wait polls beside the display; the loop
// then ends the program the orderly way. Should the loop be stuck in a call that a server which
// stopped answering never returns from, a grace timer started by the signal ends the program by
// the signal's default action instead, so the status is 128+n either way. Nothing is left to
// undo then: the server drops the windows, the grabs and the cursor with the connection.
// Faults (SEGV, BUS, ...) and the other signals keep their default action.
namespace tavik::ui::posix {

// Installs the handlers and unblocks those signals. Throws ErrnoError when the pipe or the timers
// cannot be made. A SIGPIPE that a write of the program's own raises is no ending: the write
// fails instead, so that a display server that went away is reported as lost.
void InstallEndingSignals(std::chrono::nanoseconds grace);

// The first ending signal that arrived, or 0.
int EndingSignal();

// The descriptor that becomes readable when an ending signal arrives; -1 before the install.
int EndingSignalFd();

// Once everything is given back: ends the program by the signal that asked for it, with its
// default action, so that whoever started it sees it ended that way (status 128+n).
[[noreturn]] void EndBySignal(int number);

// While a display is asked for its first answer: should it not come within `limit`, the program
// ends with `message` on stderr and status 1. Disarmed by the next call of DisarmWatchdog.
void ArmWatchdog(std::string_view message, std::chrono::nanoseconds limit);
void DisarmWatchdog();

}  // namespace tavik::ui::posix
