#pragma once

#include <stdexcept>

namespace tavik {

// An error that the saver does not trap: it stops the procedure at the step where it occurs,
// leaves the changes made before it in place, and is reported by the runtime, which then ends
// the program. The message is short and plain ("overflow", "index out of range").
class SaverError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace tavik
