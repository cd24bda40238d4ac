#pragma once

#include <cmath>
#include <cstdint>

#include "core/saver_error.hpp"

// The roundings of the saver's arithmetic that the language does not give directly.
namespace tavik {

// x rounded to a whole number, to nearest with ties to even, for |x| < 2^51. Adding 1.5 * 2^52
// leaves no bits for a fraction, so the addition itself rounds x to an integer, the way all of
// the saver's arithmetic rounds; without a branch on the fraction, which a random jitter would
// mispredict half the time.
inline double NearestEven(double x) {
  constexpr double kNoFraction = 6755399441055744.0;
  return (x + kNoFraction) - kNoFraction;
}

// The nearest 32-bit integer, a value halfway between two going to the even one; a result
// outside the 32-bit range (or a NaN) throws SaverError("overflow").
inline std::int32_t RoundToInt32(float value) {
  // The nearest-even result fits in 32 bits exactly for values in this range (a NaN fails it).
  const double x = value;
  if (!(x >= -2147483648.5 && x < 2147483647.5)) {
    throw SaverError("overflow");
  }
  return static_cast<std::int32_t>(NearestEven(x));
}

// base - jitter rounded once to single precision. A base beyond 2^24 is not exact as a single,
// so converting it first would round twice.
inline float SubtractToSingle(std::int32_t base, float jitter) {
  constexpr std::int32_t kExactInSingle = 1 << 24;
  constexpr float kSmallJitter = 4194304.0f;  // 2^22
  if ((base >= -kExactInSingle && base <= kExactInSingle) || !(std::fabs(jitter) < kSmallJitter)) {
    return static_cast<float>(base) - jitter;
  }
  // Here |base - jitter| > 2^23, where singles lie on a grid of whole numbers or coarser and
  // every rounding boundary is a multiple of 1/2. Only where the jitter's fraction stands
  // against 1/2 can matter, so a stand-in fraction with the same standing gives the same
  // single, and base - whole - stand-in is exact in double.
  const double whole = std::floor(static_cast<double>(jitter));
  const double fraction = static_cast<double>(jitter) - whole;
  double stand_in = 0.0;
  if (fraction > 0.5) {
    stand_in = 0.75;
  } else if (fraction == 0.5) {
    stand_in = 0.5;
  } else if (fraction > 0.0) {
    stand_in = 0.25;
  }
  return static_cast<float>(static_cast<double>(base) - whole - stand_in);
}

}  // namespace tavik
