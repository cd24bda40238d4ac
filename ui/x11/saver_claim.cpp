#include "ui/x11/saver_claim.hpp"

namespace tavik::ui::x11 {

SelectionClaim::SelectionClaim(Display* display, const std::vector<std::string>& names) {
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  owner_ = OwnedWindow(display, XCreateWindow(display, DefaultRootWindow(display), -1, -1, 1, 1,
                                              0, 0, InputOnly, CopyFromParent,
                                              CWOverrideRedirect, &attributes));
  std::vector<Atom> atoms;
  for (const std::string& name : names) atoms.push_back(XInternAtom(display, name.c_str(), False));
  // Looking and taking under a grab of the server, so that two claimants started at the same
  // moment cannot both see the display free.
  XGrabServer(display);
  bool taken = false;
  for (const Atom atom : atoms) taken = taken || XGetSelectionOwner(display, atom) != None;
  if (!taken) {
    for (const Atom atom : atoms) XSetSelectionOwner(display, atom, owner_.Get(), CurrentTime);
  }
  XUngrabServer(display);
  XSync(display, False);
  held_ = !taken;
}

std::vector<std::string> SaverSelections(Display* display) {
  std::vector<std::string> names;
  for (int screen = 0; screen < ScreenCount(display); ++screen) {
    names.push_back("_TAVIK_SAVER_S" + std::to_string(screen));
  }
  return names;
}

}  // namespace tavik::ui::x11
