#include "core/tagged_number.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace tavik {
namespace {

using Kind = TaggedNumber::Kind;

TaggedNumber I16(std::int16_t v) { return TaggedNumber::FromInt16(v); }
TaggedNumber I32(std::int32_t v) { return TaggedNumber::FromInt32(v); }
TaggedNumber F32(float v) { return TaggedNumber::FromSingle(v); }
TaggedNumber F64(double v) { return TaggedNumber::FromDouble(v); }

TEST(TaggedNumber, EmptyCountsAsZero) {
  const TaggedNumber empty;
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(empty.kind(), Kind::Empty);
  EXPECT_EQ(empty.ToDouble(), 0.0);
}

TEST(TaggedNumber, SumWidensInsteadOfWrapping) {
  struct Case {
    const char* what;
    TaggedNumber a, b;
    Kind kind;
    double value;
  };
  // Kinds widen but do not narrow again: 32768 - 1 fits in 16 bits yet stays 32-bit. Empty acts as
  // a 16-bit 0, so empty plus empty is a 16-bit 0. A single with a 32-bit integer goes to double,
  // because 16777216.5 needs more digits than a single has.
  const Case cases[] = {
      {"16-bit sum in range", I16(1), I16(1), Kind::Int16, 2},
      {"16-bit sum at the top", I16(32766), I16(1), Kind::Int16, 32767},
      {"16-bit sum past the top", I16(32767), I16(1), Kind::Int32, 32768},
      {"16-bit sum past the bottom", I16(-32768), I16(-1), Kind::Int32, -32769},
      {"32-bit stays 32-bit back in 16-bit range", I32(32768), I16(-1), Kind::Int32, 32767},
      {"32-bit sum at the top", I32(2147483646), I16(1), Kind::Int32, 2147483647},
      {"32-bit sum past the top", I32(2147483647), I16(1), Kind::Double, 2147483648.0},
      {"32-bit sum past the bottom", I32(-2147483647 - 1), I16(-1), Kind::Double, -2147483649.0},
      {"two 32-bit tops", I32(2147483647), I32(2147483647), Kind::Double, 4294967294.0},
      {"double stays double", F64(2147483648.0), I16(1), Kind::Double, 2147483649.0},
      {"empty plus 16-bit", TaggedNumber{}, I16(1), Kind::Int16, 1},
      {"empty plus empty", TaggedNumber{}, TaggedNumber{}, Kind::Int16, 0},
      {"empty plus double", TaggedNumber{}, F64(0.1), Kind::Double, 0.1},
      // The single widens exactly: 0.1f is not 0.1.
      {"single plus double", F32(0.1f), F64(0.0), Kind::Double, static_cast<double>(0.1f)},
      {"single plus 16-bit", F32(0.5f), I16(2), Kind::Single, 2.5},
      {"single plus 32-bit", F32(0.5f), I32(16777216), Kind::Double, 16777216.5},
      // 2^24 + 1 is not a single: the sum rounds to even in single precision.
      {"single plus single", F32(16777216.0f), F32(1.0f), Kind::Single, 16777216.0},
  };
  for (const Case& c : cases) {
    // Both orders are tried, as neither kind nor value may depend on which operand stands on the
    // left.
    for (const bool swapped : {false, true}) {
      const TaggedNumber sum = swapped ? c.b + c.a : c.a + c.b;
      EXPECT_EQ(sum.kind(), c.kind) << c.what << (swapped ? " (swapped)" : "");
      EXPECT_EQ(sum.ToDouble(), c.value) << c.what << (swapped ? " (swapped)" : "");
    }
  }
}

TEST(TaggedNumber, KindNames) {
  // STREQ compares the characters, so the names need not share an address with these literals.
  EXPECT_STREQ(KindName(Kind::Empty), "empty");
  EXPECT_STREQ(KindName(Kind::Int16), "int16");
  EXPECT_STREQ(KindName(Kind::Int32), "int32");
  EXPECT_STREQ(KindName(Kind::Single), "single");
  EXPECT_STREQ(KindName(Kind::Double), "double");
}

}  // namespace
}  // namespace tavik
