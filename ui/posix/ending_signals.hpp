#pragma once

#include <chrono>
#include <string_view>

// TERM, INT, HUP, ALRM, PIPE, USR1 and USR2 end the saver whatever the display server does: the
// handler notes the first and wakes the loop's wait, and the loop ends in good order; should it
// be stuck on a server that stopped answering, a grace timer ends the program by the signal's
// default action, so the status is 128+n either way (the server drops the windows with the
// connection). Faults and the other signals keep their default action.
namespace tavik::ui::posix {

// Installs the handlers and unblocks those signals. Throws GaveUp when no descriptor is left for
// the pipe, and ErrnoError when it or the timers cannot be made otherwise. A SIGPIPE that a
// write of the program's own raises is no ending: the write fails instead, so that a display
// server that went away is reported as lost.
void InstallEndingSignals(std::chrono::nanoseconds grace);

// The first ending signal that arrived, or 0.
int EndingSignal();

// The descriptor that becomes readable when an ending signal arrives; -1 before the install.
int EndingSignalFd();

// Whether `fd` is one of the two ends of the pipe behind EndingSignalFd.
bool IsEndingSignalPipe(int fd);

// Once everything is given back: ends the program by the signal that asked for it, with its
// default action, so that whoever started it sees it ended that way (status 128+n).
[[noreturn]] void EndBySignal(int number);

// For what can neither go on nor go back to the program (a display library whose handler of a
// lost connection may not return): says `message` on stderr and ends the program at once with
// status 1, as the program ends when a display gave up. Nothing is given back: the display took
// the windows and the pointer's state with it. Safe in a signal handler and in such a callback.
[[noreturn]] void EndAtOnce(std::string_view message) noexcept;

// While a display may not answer a call that waits for it (its first answer, or a library's
// request that blocks until the reply): should no PostponeWatchdog come within `limit`, the
// program ends with `message` on stderr and status 1. The time the program itself spends
// stopped (SIGSTOP) counts as a fraction of the limit at the most. Disarmed by the next call of
// DisarmWatchdog; a new ArmWatchdog takes the place of the last.
void ArmWatchdog(std::string_view message, std::chrono::nanoseconds limit);
// The display answered: the limit counts again from now.
void PostponeWatchdog();
void DisarmWatchdog();

}  // namespace tavik::ui::posix
