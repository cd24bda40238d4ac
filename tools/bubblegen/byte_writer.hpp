// Little-endian byte output for the bitmap and icon files.
#pragma once

#include <cstdint>
#include <vector>

namespace tavik::bubblegen {

// Collects a file's bytes in call order in one growing vector. Wider values are split by shifts,
// low half first, so the output doesn't depend on the host's byte order: U16(0x1234) appends 34,
// then 12.
class ByteWriter {
 public:
  void U8(std::uint8_t value) { bytes_.push_back(value); }
  void U16(std::uint16_t value) {
    U8(static_cast<std::uint8_t>(value & 0xFFu));
    U8(static_cast<std::uint8_t>(value >> 8));
  }
  void U32(std::uint32_t value) {
    U16(static_cast<std::uint16_t>(value & 0xFFFFu));
    U16(static_cast<std::uint16_t>(value >> 16));
  }
  // The cast keeps the two's complement bits, so -1 becomes four FF bytes.
  void I32(std::int32_t value) { U32(static_cast<std::uint32_t>(value)); }
  void Zeros(std::size_t count) { bytes_.insert(bytes_.end(), count, 0); }
  void Append(const std::vector<std::uint8_t>& more) {
    bytes_.insert(bytes_.end(), more.begin(), more.end());
  }

  std::size_t size() const { return bytes_.size(); }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  // Moves the buffer out, so call it last, after any use of size() or bytes().
  std::vector<std::uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace tavik::bubblegen
