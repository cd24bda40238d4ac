/*
 * Pins the generator's opening draws and checks the form and spread of a long run. The first test
 * guards reproducibility, the second the range and granularity.
 */
#include "core/saver_random.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>

namespace tavik {
namespace {

// Every run, on every platform, draws this sequence: the saver never seeds its generator.
TEST(SaverRandom, StartsFromTheSameStateEveryTime) {
  const std::uint32_t first[] = {1387687, 4123360, 12587261, 11362190, 6870133, 10478268};
  SaverRandom a;
  for (const std::uint32_t k : first) {
    // Each k is below 2^24, so it converts to single exactly and the comparison needs no
    // tolerance.
    EXPECT_EQ(a.Next(), static_cast<float>(k) * 0x1p-24f);
  }
  SaverRandom b;
  SaverRandom c;
  for (int i = 0; i < 10000; ++i) ASSERT_EQ(b.Next(), c.Next()) << "draw " << i;
}

TEST(SaverRandom, DrawsAreWholeStepsOf2ToTheMinus24BelowOne) {
  SaverRandom random;
  float largest = 0.0f;
  std::array<int, 16> buckets{};
  constexpr int kDraws = 1 << 20;
  for (int i = 0; i < kDraws; ++i) {
    const float r = random.Next();
    ASSERT_GE(r, 0.0f);
    ASSERT_LT(r, 1.0f);
    const float steps = r * 0x1p24f;
    ASSERT_EQ(steps, std::floor(steps)) << r;
    largest = std::fmax(largest, r);
    // r is below 1, so the index stays within 0 to 15.
    ++buckets[static_cast<std::size_t>(r * 16.0f)];
  }
  EXPECT_LE(largest, 1.0f - 0x1p-24f);
  for (const int count : buckets) {
    // Each bucket expects 65536 draws, give or take 1310.
    EXPECT_NEAR(count, kDraws / 16, kDraws / 16 / 50);  // within 2 % of uniform
  }
}

}  // namespace
}  // namespace tavik
