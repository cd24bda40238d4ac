/*
 * Cuts a long value first and escapes the two pieces afterwards, so that no escape sequence is
 * split.
 */
#include "ui/posix/quoted.hpp"

#include <cstdio>

namespace tavik::ui::posix {

namespace {

bool Continues(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

void AppendEscaped(std::string& out, std::string_view part) {
  for (const char c : part) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      // Room for four characters and the ending 0: a newline becomes \x0A.
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
}

}  // namespace

std::string Quoted(std::string_view value) {
  std::string out = "\"";
  // The limit counts bytes before escaping, so the result can be longer.
  if (value.size() <= kQuotedLength) {
    AppendEscaped(out, value);
  } else {
    // The start names where a path begins, the end which socket or screen it names.
    std::size_t head = kQuotedLength / 2;
    while (head > 0 && Continues(value[head])) --head;
    // For 100 ASCII bytes head is 48 and tail 52: four bytes are dropped. Both cuts move only
    // towards keeping less.
    std::size_t tail = value.size() - kQuotedLength / 2;
    while (tail < value.size() && Continues(value[tail])) ++tail;
    AppendEscaped(out, value.substr(0, head));
    out += "...";
    AppendEscaped(out, value.substr(tail));
  }
  out += '"';
  return out;
}

}  // namespace tavik::ui::posix
