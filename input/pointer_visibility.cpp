#include <cstdint>

#include "core/frm_tavik.hpp"

namespace tavik {

namespace {

// The saver reads the platform's 32-bit count by its low 16 bits, as a signed value.
std::int16_t Low16(std::int32_t count) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(count) & 0xFFFFu));
}

constexpr std::int32_t kHide = 0;
constexpr std::int32_t kShow = -1;

}  // namespace

// Both loops step until the counter crosses the visibility threshold, so they work whatever
// other code has done to the counter before; neither restores its earlier value.
void frmTavik::Mouse_Off() {
  std::int16_t count = 0;
  do {
    count = Low16(platform_.pointer.ShowCursor(kHide));
  } while (count > -1);
}

void frmTavik::Mouse_On() {
  std::int16_t count = 0;
  do {
    count = Low16(platform_.pointer.ShowCursor(kShow));
  } while (count < 0);
}

}  // namespace tavik
