#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "ui/x11/x_handles.hpp"

namespace tavik::ui::x11 {

// Tells whether another client already holds a claim on the display, and if none does, takes
// it: it owns the selections of `names` on a small window of its own that nobody sees, all or
// none. The server drops the selections with the connection, however the owner ends, so a
// claimant that was killed never keeps a later one from running.
class SelectionClaim final {
 public:
  SelectionClaim(Display* display, const std::vector<std::string>& names);
  SelectionClaim(const SelectionClaim&) = delete;
  SelectionClaim& operator=(const SelectionClaim&) = delete;

  // False if another client held one of them when this one looked.
  bool Held() const { return held_; }

 private:
  OwnedWindow owner_;
  bool held_ = false;
};

// The saver's claim: a selection _TAVIK_SAVER_S<n> for every screen n.
std::vector<std::string> SaverSelections(Display* display);

}  // namespace tavik::ui::x11
