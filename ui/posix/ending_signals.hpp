#pragma once

#include <chrono>

// SIGTERM, SIGINT and SIGHUP end the saver, whatever the display server does. The handler only
// notes the first signal and wakes the loop through a pipe, which the loop polls beside its
// display; the loop then ends the program the orderly way. Should the loop be stuck in a call
// that a server which stopped answering never returns from, a grace timer started by the
// signal ends the program by the signal's default action instead, so the status is 128+n
// either way. Nothing is left to undo then: the server drops the windows, the grabs and the
// empty cursor when the connection closes. Used by the Linux backends.
namespace tavik::ui::posix {

// Installs the handlers. Throws std::runtime_error when the pipe or the timer cannot be made.
// Also ignores SIGPIPE, so that a display server that goes away surfaces as a failed write.
void InstallEndingSignals(std::chrono::nanoseconds grace);

// The first ending signal that arrived, or 0.
int EndingSignal();

// The descriptor that becomes readable when an ending signal arrives; -1 before the install.
int EndingSignalFd();

// Once everything is given back: ends the program by the signal that asked for it, with its
// default action, so that whoever started it sees it ended that way (status 128+n).
void EndBySignal(int number);

}  // namespace tavik::ui::posix
