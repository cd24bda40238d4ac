/*
 * Steps a 64-bit state once per draw and scrambles the value from before the step into a float.
 */
#include "core/saver_random.hpp"

#include <cstdint>

namespace tavik {

namespace {

constexpr std::uint64_t kMultiplier = 6364136223846793005ULL;
constexpr std::uint64_t kIncrement = 1442695040888963407ULL;

std::uint32_t RotateRight(std::uint32_t value, unsigned amount) {
  // The mask matters when amount is 0: the left shift would otherwise be by 32, which is undefined
  // for a 32-bit value.
  return (value >> amount) | (value << ((32u - amount) & 31u));
}

}  // namespace

float SaverRandom::Next() {
  const std::uint64_t old = state_;
  state_ = old * kMultiplier + kIncrement;
  const auto xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
  const auto rotation = static_cast<unsigned>(old >> 59u);
  const std::uint32_t output = RotateRight(xorshifted, rotation);
  constexpr float kUnit = 1.0f / 16777216.0f;  // 2^-24
  return static_cast<float>(output >> 8u) * kUnit;
}

}  // namespace tavik
