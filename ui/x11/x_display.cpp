#include "ui/x11/x_display.hpp"

#include <optional>
#include <string>

#include "ui/posix/descriptors.hpp"
#include "ui/posix/environment.hpp"
#include "ui/posix/quoted.hpp"
#include "ui/posix/session.hpp"
#include "ui/x11/x_errors.hpp"

namespace tavik::ui::x11 {

namespace {

const char* DisplayName() { return posix::Variable("DISPLAY"); }

// "the X display ":0.7" has no screen 7 (it has screen 0 only)"
posix::Unreachable NoSuchScreen(const std::string& screen, int screens) {
  const bool number = !screen.empty() && screen.find_first_not_of("-0123456789") == std::string::npos;
  return posix::Unreachable(
      Where() + " has no screen " + (number ? screen : posix::Quoted(screen)) + " (it has " +
      (screens == 1 ? std::string("screen 0 only") : "screens 0 to " + std::to_string(screens - 1)) +
      ")");
}

// The screen part of the display's name (":0.1", "host:0.1"), where it has one.
std::optional<std::string> ScreenPart(const std::string& name) {
  const std::size_t colon = name.rfind(':');
  const std::size_t dot = name.find('.', colon == std::string::npos ? 0 : colon);
  if (colon == std::string::npos || dot == std::string::npos) return std::nullopt;
  return name.substr(dot + 1);
}

}  // namespace

std::string Where() {
  const char* name = DisplayName();
  return "the X display " + posix::Quoted(name != nullptr ? name : "");
}

Display* OpenDisplay() {
  posix::ExpectFreeDescriptor("cannot open " + Where());
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    // Xlib refuses a screen number beyond the display's screens as it refuses a display that
    // does not answer: the display without it tells which it was.
    const std::string name = DisplayName() != nullptr ? DisplayName() : "";
    if (const auto screen = ScreenPart(name)) {
      Display* without = XOpenDisplay(name.substr(0, name.size() - screen->size() - 1).c_str());
      if (without != nullptr) {
        const int screens = ScreenCount(without);
        XCloseDisplay(without);
        throw NoSuchScreen(*screen, screens);
      }
    }
    throw posix::Unreachable("cannot open " + Where());
  }
  // Xlib takes a screen number of -1, and the default screen is then read from outside the
  // display's list of screens.
  const int screen = DefaultScreen(display);
  const int screens = ScreenCount(display);
  if (screen < 0 || screen >= screens) {
    XCloseDisplay(display);
    throw NoSuchScreen(std::to_string(screen), screens);
  }
  InstallXErrorHandlers();
  return display;
}

}  // namespace tavik::ui::x11
