#pragma once

#include <string>

namespace tavik::ui::posix {

// Before a connection is made: throws GaveUp, "what: every file descriptor is in use (...)",
// when the process could open no further descriptor, so that a display that is fine is not
// reported as one that cannot be reached.
void ExpectFreeDescriptor(const std::string& what);

}  // namespace tavik::ui::posix
