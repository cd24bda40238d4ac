# cmake -DOUTPUT=<file.cpp> -DBUBBLE100=<bmp> -DBUBBLE70=<bmp> -P embed_bitmaps.cmake
# Writes a C++ source holding the two bitmaps' bytes; a CMake script, not a host program, so the
# same step works in the native and in the cross build.

function(byte_array variable file)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  if(hex_length EQUAL 0)
    message(FATAL_ERROR "${file} is empty")
  endif()
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # CMake regular expressions have no {n} counts, so sixteen bytes a line is spelled out.
  string(REPEAT "0x..," 16 line)
  string(REGEX REPLACE "(${line})" "\\1\n    " bytes "${bytes}")
  set(${variable} "${bytes}" PARENT_SCOPE)
endfunction()

byte_array(bubble100 "${BUBBLE100}")
byte_array(bubble70 "${BUBBLE70}")

set(source "// Generated from assets/bubble100.bmp and assets/bubble70.bmp when the program is built.
#include \"assets/embedded.hpp\"

namespace tavik::assets {
namespace {

constexpr std::uint8_t kBubble100[] = {
    ${bubble100}
};

constexpr std::uint8_t kBubble70[] = {
    ${bubble70}
};

}  // namespace

std::span<const std::uint8_t> Bubble100Bitmap() { return kBubble100; }
std::span<const std::uint8_t> Bubble70Bitmap() { return kBubble70; }

}  // namespace tavik::assets
")

file(WRITE "${OUTPUT}" "${source}")
