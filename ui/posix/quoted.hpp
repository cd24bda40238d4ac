#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavik::ui::posix {

// How long a value may be, in bytes, where a message names it.
inline constexpr std::size_t kQuotedLength = 96;

// A value that came from outside (an argument, a variable of the environment) as a message names
// it: in double quotes, on one line, and of a length that a terminal shows whole. Control
// characters, quotes and backslashes come escaped; a value longer than kQuotedLength keeps its
// start and its end, the middle cut to "...", never within a UTF-8 character.
std::string Quoted(std::string_view value);

}  // namespace tavik::ui::posix
