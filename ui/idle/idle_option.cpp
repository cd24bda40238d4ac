/*
 * Splits the command line into the idle time and the arguments passed on to each showing.
 * ReadIdleOption collects both in one pass, while Refusal checks each value and words the error.
 * The first error is kept, and among good values the last one counts.
 */
#include "ui/idle/idle_option.hpp"

#include <string_view>

namespace tavik::ui::idle {

namespace {

// A whole number of seconds from 1 to kMostSeconds, or the reason it is not one.
std::string Refusal(std::string_view value, unsigned long& seconds) {
  const std::string quoted = "\"" + std::string(value) + "\"";
  if (value.empty()) return "--idle needs a number of seconds";
  std::string_view digits = value;
  const bool negative = digits.front() == '-';
  if (negative || digits.front() == '+') digits.remove_prefix(1);
  // Tested before the sign is judged, so "-x" is refused as no whole number and "-5" as out of
  // range.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return "--idle takes a whole number of seconds, not " + quoted;
  }
  const std::size_t first = digits.find_first_not_of('0');
  if (negative || first == std::string_view::npos) {
    return "--idle takes a number of seconds from 1 up, not " + quoted;
  }
  digits.remove_prefix(first);
  seconds = 0;
  for (const char digit : digits) {
    seconds = seconds * 10 + static_cast<unsigned long>(digit - '0');
    // Checked after every digit, so the next step starts from at most 4,294,967 and reaches at
    // most 42,949,679, which fits 32 bits however long the input.
    if (seconds > kMostSeconds) {
      return "--idle takes at most " + std::to_string(kMostSeconds) + " seconds, not " + quoted;
    }
  }
  return "";
}

}  // namespace

IdleOption ReadIdleOption(int argc, const char* const* argv) {
  IdleOption option;
  bool guest = false;
  bool given = false;
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    std::optional<std::string_view> value;
    if (i > 0 && arg == "--idle") {
      // Takes the next argument whatever it looks like: in "--idle -root" the value is "-root",
      // which is refused and does not set guest.
      value = i + 1 < argc ? std::string_view(argv[++i]) : std::string_view();
    } else if (i > 0 && arg.starts_with("--idle=")) {
      value = arg.substr(7);
    } else {
      if (i > 0 && (arg == "-root" || arg == "--root")) guest = true;
      option.showing.emplace_back(arg);
      continue;
    }
    given = true;
    unsigned long seconds = 0;
    std::string refusal = Refusal(*value, seconds);
    if (!refusal.empty() && option.error.empty()) option.error = std::move(refusal);
    option.seconds = seconds;
  }
  // A guest is shown by XScreenSaver when it chooses; an idle watch of its own has no place.
  if (given && guest && option.error.empty()) option.error = "--idle cannot be used with -root";
  // Leaves seconds and error never both set.
  if (!option.error.empty()) option.seconds.reset();
  return option;
}

}  // namespace tavik::ui::idle
