#include "ui/x11/saver_claim.hpp"

#include <string>
#include <vector>

namespace tavik::ui::x11 {

SaverClaim::SaverClaim(Display* display) {
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  owner_ = OwnedWindow(display, XCreateWindow(display, DefaultRootWindow(display), -1, -1, 1, 1,
                                              0, 0, InputOnly, CopyFromParent,
                                              CWOverrideRedirect, &attributes));
  std::vector<Atom> names;
  for (int screen = 0; screen < ScreenCount(display); ++screen) {
    names.push_back(XInternAtom(display, ("_TAVIK_SAVER_S" + std::to_string(screen)).c_str(), False));
  }
  // Looking and taking under a grab of the server, so that two savers started at the same
  // moment cannot both see the display free.
  XGrabServer(display);
  bool taken = false;
  for (const Atom name : names) taken = taken || XGetSelectionOwner(display, name) != None;
  if (!taken) {
    for (const Atom name : names) XSetSelectionOwner(display, name, owner_.Get(), CurrentTime);
  }
  XUngrabServer(display);
  XSync(display, False);
  held_ = !taken;
}

}  // namespace tavik::ui::x11
