#pragma once

#include <cstdint>

#include "core/platform.hpp"

namespace tavik {

// The saver's own uniform source: a 32-bit permuted congruential generator. It is never seeded,
// so every run draws the same sequence, on every platform.
class SaverRandom final : public RandomSource {
 public:
  SaverRandom() = default;

  // k * 2^-24 for the top 24 bits k of the next output: exact in single precision, so the
  // largest value is 1 - 2^-24 and 1.0 cannot come out through rounding either.
  float Next() override;

 private:
  std::uint64_t state_ = 0x853C49E6748FEA9BULL;
};

}  // namespace tavik
