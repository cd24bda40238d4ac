#pragma once

#include <optional>
#include <string>
#include <vector>

// tavik --idle SECONDS (or --idle=SECONDS): stay in the session and show the saver each time
// the user has been idle that long. Read from the command line before any display is touched.
namespace tavik::ui::idle {

// The longest idle time: the compositors' idle protocols take it in milliseconds, in 32 bits.
inline constexpr unsigned long kMostSeconds = 4'294'967;

struct IdleOption {
  std::optional<unsigned long> seconds;  // there when --idle was given with a good value
  std::string error;                     // a usage error, naming the option; empty if none
  std::vector<std::string> showing;      // the command line of each showing: all but --idle
};

IdleOption ReadIdleOption(int argc, const char* const* argv);

}  // namespace tavik::ui::idle
