// How messages name a value from outside: whole and escaped while it is short, its ends kept
// and its middle cut once it is long, and a UTF-8 character never split by the cut.
#include <gtest/gtest.h>

#include <string>

#include "ui/posix/quoted.hpp"

namespace tavik::ui::posix {
namespace {

std::string Repeated(const std::string& part, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += part;
  return out;
}

struct Case {
  const char* what;
  std::string value;
  std::string shown;
};

TEST(Quoted, NamesValues) {
  const std::string half(kQuotedLength / 2, 'a');
  const std::string full(kQuotedLength, 'b');
  const std::string euro = "\xE2\x82\xAC";  // three bytes
  const Case cases[] = {
      {"empty", "", "\"\""},
      {"plain", ":0.1", "\":0.1\""},
      {"escaped", "a\"b\\c\n\x1B\x7F", "\"a\\\"b\\\\c\\x0A\\x1B\\x7F\""},
      {"UTF-8 kept", "caf\xC3\xA9", "\"caf\xC3\xA9\""},
      {"at the length, whole", full, "\"" + full + "\""},
      {"one past it, cut", full + "c", "\"" + full.substr(0, kQuotedLength / 2) + "..." +
                                           full.substr(0, kQuotedLength / 2 - 1) + "c\""},
      // A character across either end of the cut is left out whole.
      {"character across the head's end", half.substr(1) + euro + std::string(200, 'x'),
       "\"" + half.substr(1) + "..." + std::string(kQuotedLength / 2, 'x') + "\""},
      {"character across the tail's start", std::string(200, 'x') + euro + half.substr(1),
       "\"" + std::string(kQuotedLength / 2, 'x') + "..." + half.substr(1) + "\""},
      {"escapes counted as the bytes they stand for", std::string(200, '\n'),
       "\"" + Repeated("\\x0A", kQuotedLength / 2) + "..." + Repeated("\\x0A", kQuotedLength / 2) +
           "\""},
  };
  for (const Case& c : cases) EXPECT_EQ(Quoted(c.value), c.shown) << c.what;
}

}  // namespace
}  // namespace tavik::ui::posix
