/*
 * Maps each kind to a fixed string; a value that matches no enumerator falls past the switch and
 * gives "?".
 */
#include "core/tagged_number.hpp"

namespace tavik {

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
