#pragma once

#include <X11/Xlib.h>

#include "ui/owned_handle.hpp"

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

}  // namespace tavik::ui::x11
