#pragma once

#include <cstdint>
#include <limits>

namespace tavik {

// A number that carries its own kind. Every value of every kind is held exactly in a double,
// so the kind is all that needs tagging; the arithmetic below decides the kind of each result.
class TaggedNumber {
 public:
  enum class Kind : std::uint8_t { Empty, Int16, Int32, Single, Double };

  constexpr TaggedNumber() = default;

  static constexpr TaggedNumber FromInt16(std::int16_t value) {
    return TaggedNumber(Kind::Int16, value);
  }
  static constexpr TaggedNumber FromInt32(std::int32_t value) {
    return TaggedNumber(Kind::Int32, value);
  }
  static constexpr TaggedNumber FromSingle(float value) {
    return TaggedNumber(Kind::Single, value);
  }
  static constexpr TaggedNumber FromDouble(double value) {
    return TaggedNumber(Kind::Double, value);
  }

  constexpr Kind kind() const { return kind_; }
  constexpr bool IsEmpty() const { return kind_ == Kind::Empty; }

  // The value widened exactly to double precision; empty counts as 0.
  constexpr double ToDouble() const { return value_; }

  // Integer sums widen rather than wrap (16-bit to 32-bit to double); a sum with a double is a
  // double; a single plus a single or a 16-bit integer stays single, plus a 32-bit integer it
  // becomes a double, since a single cannot hold every 32-bit integer. Empty counts as a 16-bit 0.
  friend inline TaggedNumber operator+(TaggedNumber a, TaggedNumber b);

 private:
  constexpr TaggedNumber(Kind kind, double value) : kind_(kind), value_(value) {}

  Kind kind_ = Kind::Empty;
  double value_ = 0.0;
};

namespace detail {

template <typename Int>
constexpr bool Holds(double value) {
  return value >= std::numeric_limits<Int>::min() && value <= std::numeric_limits<Int>::max();
}

}  // namespace detail

inline TaggedNumber operator+(TaggedNumber a, TaggedNumber b) {
  using Kind = TaggedNumber::Kind;
  const Kind ka = a.IsEmpty() ? Kind::Int16 : a.kind();
  const Kind kb = b.IsEmpty() ? Kind::Int16 : b.kind();

  if (ka == Kind::Double || kb == Kind::Double) {
    return TaggedNumber::FromDouble(a.value_ + b.value_);
  }
  if (ka == Kind::Single || kb == Kind::Single) {
    const Kind other = ka == Kind::Single ? kb : ka;
    if (other == Kind::Int32) {
      return TaggedNumber::FromDouble(a.value_ + b.value_);
    }
    return TaggedNumber::FromSingle(static_cast<float>(a.value_) + static_cast<float>(b.value_));
  }

  // Two integers of at most 32 bits: their sum is exact in a double.
  const double sum = a.value_ + b.value_;
  if (ka == Kind::Int16 && kb == Kind::Int16 && detail::Holds<std::int16_t>(sum)) {
    return TaggedNumber::FromInt16(static_cast<std::int16_t>(sum));
  }
  if (detail::Holds<std::int32_t>(sum)) {
    return TaggedNumber::FromInt32(static_cast<std::int32_t>(sum));
  }
  return TaggedNumber::FromDouble(sum);
}

// "empty", "int16", "int32", "single" or "double".
const char* KindName(TaggedNumber::Kind kind);

}  // namespace tavik
