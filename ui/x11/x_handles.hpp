#pragma once

#include <X11/Xlib.h>

#include <utility>

namespace tavik::ui::x11 {

// One X server resource and the display it lives on, freed with `Free` when the handle goes,
// so that a constructor that fails halfway leaves nothing behind on the server.
template <typename Id, auto Free>
class XHandle {
 public:
  XHandle() = default;
  XHandle(Display* display, Id id) : display_(display), id_(id) {}
  ~XHandle() { Reset(); }
  XHandle(XHandle&& other) noexcept
      : display_(other.display_), id_(std::exchange(other.id_, Id{})) {}
  XHandle& operator=(XHandle&& other) noexcept {
    if (this != &other) {
      Reset();
      display_ = other.display_;
      id_ = std::exchange(other.id_, Id{});
    }
    return *this;
  }
  XHandle(const XHandle&) = delete;
  XHandle& operator=(const XHandle&) = delete;

  Id Get() const { return id_; }
  explicit operator bool() const { return id_ != Id{}; }
  void Reset() {
    if (id_ != Id{}) Free(display_, id_);
    id_ = Id{};
  }

 private:
  Display* display_ = nullptr;
  Id id_{};
};

using OwnedWindow = XHandle<Window, XDestroyWindow>;
using OwnedPixmap = XHandle<Pixmap, XFreePixmap>;
using OwnedCursor = XHandle<Cursor, XFreeCursor>;
using OwnedGC = XHandle<GC, XFreeGC>;
using OwnedColormap = XHandle<Colormap, XFreeColormap>;

}  // namespace tavik::ui::x11
