#pragma once

#include <cstdlib>

namespace tavik::ui::posix {

// The value of the environment variable `name`, or null where it is unset or empty: an empty
// value names nothing (no display, no window, no folder), so it counts as unset.
inline const char* Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace tavik::ui::posix
