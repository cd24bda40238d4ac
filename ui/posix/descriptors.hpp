#pragma once

#include <string>

namespace tavik::ui::posix {

// Before a connection is made: throws GaveUp, "what: every file descriptor is in use (...)",
// when the process could open no further descriptor, so that a display that is fine is not
// reported as one that cannot be reached.
void ExpectFreeDescriptor(const std::string& what);

// After a call that makes descriptors failed with `error`: throws GaveUp, told as
// ExpectFreeDescriptor tells it ("what: " left out when `what` is empty), when it failed because
// the process or the system had no descriptor left; returns for any other error. Where a call
// takes more than one (a pipe, a library's copy of one it sends), a look for one beforehand
// cannot tell.
void ThrowIfNoDescriptorLeft(const std::string& what, int error);

}  // namespace tavik::ui::posix
