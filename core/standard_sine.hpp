#pragma once

#include <cmath>

#include "core/platform.hpp"

namespace tavik {

// The sine of the C++ library the program is built with.
class StandardSine final : public Sine {
 public:
  double Of(double radians) override { return std::sin(radians); }
};

}  // namespace tavik
