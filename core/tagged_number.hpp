#pragma once

#include <cstdint>

namespace tavik {

// A number that carries its own kind. Every value of every kind is held exactly in a double,
// so the kind is all that needs tagging; the arithmetic below decides the kind of each result.
class TaggedNumber {
 public:
  enum class Kind : std::uint8_t { Empty, Int16, Int32, Single, Double };

  constexpr TaggedNumber() = default;

  static constexpr TaggedNumber FromInt16(std::int16_t value) { return TaggedNumber(Kind::Int16, value); }
  static constexpr TaggedNumber FromInt32(std::int32_t value) { return TaggedNumber(Kind::Int32, value); }
  static constexpr TaggedNumber FromSingle(float value) { return TaggedNumber(Kind::Single, value); }
  static constexpr TaggedNumber FromDouble(double value) { return TaggedNumber(Kind::Double, value); }

  constexpr Kind kind() const { return kind_; }
  constexpr bool IsEmpty() const { return kind_ == Kind::Empty; }

  // The value widened exactly to double precision; empty counts as 0.
  constexpr double ToDouble() const { return value_; }

  // Integer sums widen rather than wrap (16-bit to 32-bit to double); a sum with a double is a
  // double; a single plus a single or a 16-bit integer stays single, plus a 32-bit integer it
  // becomes a double, since a single cannot hold every 32-bit integer. Empty counts as a 16-bit 0.
  friend TaggedNumber operator+(TaggedNumber a, TaggedNumber b);

 private:
  constexpr TaggedNumber(Kind kind, double value) : kind_(kind), value_(value) {}

  Kind kind_ = Kind::Empty;
  double value_ = 0.0;
};

// "empty", "int16", "int32", "single" or "double".
const char* KindName(TaggedNumber::Kind kind);

}  // namespace tavik
