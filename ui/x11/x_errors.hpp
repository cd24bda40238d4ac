#pragma once

namespace tavik::ui::x11 {

// Xlib reports protocol errors and a lost connection through process-wide handlers. These
// make a protocol error a run-time error of the program (thrown at the next check), and a lost
// connection an immediate, plainly reported end with status 1: Xlib cannot go on after it.
void InstallXErrorHandlers();
void ThrowPendingXError();

}  // namespace tavik::ui::x11
