#pragma once

#include <X11/Xlib.h>

#include "ui/x11/x_handles.hpp"

namespace tavik::ui::x11 {

// Tells whether a saver already runs on the display, and if none does, says that this one
// does: it owns a selection _TAVIK_SAVER_S<n> for every screen n, on a small window of its own
// that nobody sees. The server drops the selections with the connection, however the owner
// ends, so a saver that was killed never keeps a later one from running.
class SaverClaim final {
 public:
  explicit SaverClaim(Display* display);
  SaverClaim(const SaverClaim&) = delete;
  SaverClaim& operator=(const SaverClaim&) = delete;

  // False if another saver held the display when this one looked.
  bool Held() const { return held_; }

 private:
  OwnedWindow owner_;
  bool held_ = false;
};

}  // namespace tavik::ui::x11
