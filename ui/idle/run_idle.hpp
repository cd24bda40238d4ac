#pragma once

#include <string>
#include <vector>

namespace tavik::ui::idle {

// tavik --idle: watches the session and, each time the user has been idle for `seconds`, runs
// one showing (the program again, with the command line `showing`, so that it shows exactly
// as tavik does) and waits for it to end. Never two showings at once, and one for each stretch
// of idleness. Returns the program's status: 0 when another idle watch already runs on the
// display, 1 when the display goes away or offers no way to know idleness; an ending signal
// takes a showing away first, then ends the program by that signal.
int RunIdle(unsigned long seconds, const std::vector<std::string>& showing);

}  // namespace tavik::ui::idle
