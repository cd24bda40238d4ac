#include "ui/idle/idle_option.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavik::ui::idle {
namespace {

struct Case {
  std::vector<const char*> args;      // after the program's name
  unsigned long seconds;              // 0: refused
  std::vector<std::string> showing;   // the showing's arguments after the program's name
};

// What the program answers for a bad value, with its message, is the end-to-end tests'; here
// the edges of the value and what the showing is given.
TEST(IdleOption, ReadsTheValueAndKeepsTheRestForTheShowing) {
  const Case cases[] = {
      {{"--idle", "300"}, 300, {}},
      {{"--idle=300"}, 300, {}},
      {{"--idle", "007"}, 7, {}},
      {{"--idle", "1"}, 1, {}},
      {{"--idle", "4294967"}, 4294967, {}},
      {{"other", "--idle", "5", "more"}, 5, {"other", "more"}},
      {{"--idle", "5", "--idle=6"}, 6, {}},
      {{"--idle", "4294968"}, 0, {}},
      {{"--idle", "99999999999999999999999999"}, 0, {}},
      {{"--idle", "000"}, 0, {}},
      {{"--idle", "-root"}, 0, {}},
      {{"--idle", "5", "--root"}, 0, {}},
      {{"--idle", " 5"}, 0, {}},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"tavik"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const IdleOption option = ReadIdleOption(static_cast<int>(argv.size()), argv.data());
    const std::string shown = argv.size() > 1 ? std::string(argv[1]) + " " + argv.back() : "";
    if (c.seconds == 0) {
      EXPECT_FALSE(option.seconds) << shown;
      EXPECT_NE(option.error.find("--idle"), std::string::npos) << shown << ": " << option.error;
      continue;
    }
    ASSERT_TRUE(option.seconds) << shown << ": " << option.error;
    EXPECT_EQ(*option.seconds, c.seconds) << shown;
    std::vector<std::string> showing = {"tavik"};
    showing.insert(showing.end(), c.showing.begin(), c.showing.end());
    EXPECT_EQ(option.showing, showing) << shown;
  }
}

TEST(IdleOption, IsNoneWithoutTheOption) {
  const char* argv[] = {"tavik", "-root", "idle", "--idler"};
  const IdleOption option = ReadIdleOption(4, argv);
  EXPECT_FALSE(option.seconds);
  EXPECT_TRUE(option.error.empty()) << option.error;
}

}  // namespace
}  // namespace tavik::ui::idle
