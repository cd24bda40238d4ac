#pragma once

#include <X11/Xlib.h>

#include "ui/c_api/owned_handle.hpp"

namespace tavik::ui::x11 {

// Frees an X server resource on the display it lives on.
template <typename Id, auto Free>
struct XRelease {
  Display* display = nullptr;
  void operator()(Id id) const { Free(display, id); }
};

// One X server resource, owned by one object and freed when it goes.
template <typename Id, auto Free>
class XHandle : public OwnedHandle<Id, XRelease<Id, Free>> {
 public:
  XHandle() = default;
  XHandle(Display* display, Id id) : OwnedHandle<Id, XRelease<Id, Free>>(id, {display}) {}
};

using OwnedWindow = XHandle<Window, XDestroyWindow>;
using OwnedPixmap = XHandle<Pixmap, XFreePixmap>;
using OwnedCursor = XHandle<Cursor, XFreeCursor>;
using OwnedGC = XHandle<GC, XFreeGC>;
using OwnedColormap = XHandle<Colormap, XFreeColormap>;

// A cursor that shows nothing, for windows that hide the pointer: the server shows the usual
// cursor again as soon as they are gone. `drawable` names the screen it is made on.
inline OwnedCursor EmptyCursor(Display* display, Drawable drawable) {
  const char empty[1] = {0};
  const OwnedPixmap bits(display, XCreateBitmapFromData(display, drawable, empty, 1, 1));
  XColor black{};
  return OwnedCursor(display,
                     XCreatePixmapCursor(display, bits.Get(), bits.Get(), &black, &black, 0, 0));
}

}  // namespace tavik::ui::x11
