#include "core/frm_tavik.hpp"

#include "core/rounding.hpp"

namespace tavik {

frmTavik::frmTavik(Platform platform) : platform_(platform) {}

void frmTavik::Form_Load() {
  // The pointer goes first, before anything can fail; each later step stands if a later one throws.
  Mouse_Off();
  ScreenHeight = RoundToInt32(platform_.screen.HeightTwips());
  ScreenWidth = TaggedNumber::FromSingle(platform_.screen.WidthTwips());
  MouseKnown = 0;
  TickCount = TaggedNumber::FromInt16(1);
}

}  // namespace tavik
