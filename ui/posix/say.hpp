#pragma once

#include <cstdio>
#include <string>

namespace tavik::ui::posix {

// What the program tells the user, on one line of stderr under its name. Only the program
// layer (tavik and its idle watch) says anything; a backend throws what it has to tell.
inline void Say(const std::string& message) {
  std::fprintf(stderr, "tavik: %s\n", message.c_str());
}

}  // namespace tavik::ui::posix
