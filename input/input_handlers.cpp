#include <cstdint>

#include "core/frm_tavik.hpp"

namespace tavik {

void frmTavik::Form_Click() { FormEnd(); }

void frmTavik::Form_KeyDown(std::int16_t /*key_code*/, std::int16_t /*shift*/) { FormEnd(); }

void frmTavik::Form_MouseDown(std::int16_t /*button*/, std::int16_t /*shift*/, float /*x*/, float /*y*/) {
  FormEnd();
}

// The first report only records where the pointer is, wherever that is; after it, any report
// elsewhere ends the saver. Exact equality: one pixel's worth of twips is movement.
void frmTavik::Form_MouseMove(std::int16_t /*button*/, std::int16_t /*shift*/, float x, float y) {
  if (MouseKnown == 0) {
    MouseX = TaggedNumber::FromSingle(x);
    MouseY = y;
    MouseKnown = -1;
    return;
  }
  if (MouseX.ToDouble() == static_cast<double>(x) && MouseY == y) {
    return;
  }
  FormEnd();
}

void frmTavik::Form_MouseUp(std::int16_t /*button*/, std::int16_t /*shift*/, float /*x*/, float /*y*/) {
  FormEnd();
}

// The pointer is given back before the window goes. Nothing here guards against a second run:
// once the window is unloaded no further event reaches it.
void frmTavik::FormEnd() {
  Mouse_On();
  platform_.window.Unload();
}

}  // namespace tavik
