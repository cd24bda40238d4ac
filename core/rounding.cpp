#include "core/rounding.hpp"

#include <cmath>
#include <cstdint>

#include "core/saver_error.hpp"

namespace tavik {

std::int32_t RoundToInt32(float value) {
  // Exact in double: a single's fraction is representable alongside its integer part.
  const double x = value;
  double nearest = std::floor(x);
  const double fraction = x - nearest;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(nearest, 2.0) != 0.0)) {
    nearest += 1.0;
  }
  if (!(nearest >= -2147483648.0 && nearest <= 2147483647.0)) {
    throw SaverError("overflow");
  }
  return static_cast<std::int32_t>(nearest);
}

float SubtractToSingle(std::int32_t base, float jitter) {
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
