#pragma once

#include <X11/Xlib.h>

namespace tavik::ui::x11 {

// Xlib reports protocol errors and a lost connection through process-wide handlers. These
// make a protocol error a run-time error of the program (thrown at the next check), and a lost
// connection an immediate, plainly reported end with status 1 (posix::EndAtOnce): Xlib cannot
// go on after it.
void InstallXErrorHandlers();
void ThrowPendingXError();
// Forgets an error that no longer matters (the window it was about is gone); whether there was one.
bool DiscardPendingXError();
// Whether the window still exists, asked with the errors that came before already taken: the
// error that asking raises for one that does not is no error of the saver's. Its attributes go
// to `attributes` when given.
bool WindowExists(Display* display, Window window, XWindowAttributes* attributes = nullptr);

}  // namespace tavik::ui::x11
