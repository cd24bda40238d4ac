#include "core/tagged_number.hpp"

#include <cstdint>
#include <limits>

namespace tavik {

namespace {

template <typename Int>
bool Holds(double value) {
  return value >= std::numeric_limits<Int>::min() && value <= std::numeric_limits<Int>::max();
}

}  // namespace

TaggedNumber operator+(TaggedNumber a, TaggedNumber b) {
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
  if (ka == Kind::Int16 && kb == Kind::Int16 && Holds<std::int16_t>(sum)) {
    return TaggedNumber::FromInt16(static_cast<std::int16_t>(sum));
  }
  if (Holds<std::int32_t>(sum)) {
    return TaggedNumber::FromInt32(static_cast<std::int32_t>(sum));
  }
  return TaggedNumber::FromDouble(sum);
}

const char* KindName(TaggedNumber::Kind kind) {
  switch (kind) {
    case TaggedNumber::Kind::Empty:
      return "empty";
    case TaggedNumber::Kind::Int16:
      return "int16";
    case TaggedNumber::Kind::Int32:
      return "int32";
    case TaggedNumber::Kind::Single:
      return "single";
    case TaggedNumber::Kind::Double:
      return "double";
  }
  return "?";
}

}  // namespace tavik
