#pragma once

#include <cstdint>

// The two conversions of the saver's arithmetic that the language does not give directly.
namespace tavik {

// The nearest 32-bit integer, a value halfway between two going to the even one; a result
// outside the 32-bit range (or a NaN) throws SaverError("overflow").
std::int32_t RoundToInt32(float value);

// base - jitter rounded once to single precision. A base beyond 2^24 is not exact as a single,
// so converting it first would round twice.
float SubtractToSingle(std::int32_t base, float jitter);

}  // namespace tavik
