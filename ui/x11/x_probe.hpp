#pragma once

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <cstdlib>
#include <optional>

namespace tavik::ui::x11 {

// The round trip that watches whether the X server still answers (posix::AnswerWatch): one
// small request whose reply is looked for without waiting for it. GetInputFocus, asked through
// the connection's XCB half, which keeps the reply for the asker while Xlib reads the events; it
// needs no window, and so works the same for a guest, which makes none, and for the idle watch.
class XProbe {
 public:
  explicit XProbe(xcb_connection_t* connection) : connection_(connection) {}

  // Queues the probe; it goes with the connection's next flush.
  void Send() { sequence_ = xcb_get_input_focus(connection_).sequence; }
  // Whether the probe's answer has come (an error is an answer too); it is then no longer out.
  // Reads nothing from the connection: the caller's reading of its events does.
  bool Answered() {
    if (!sequence_) return false;
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (xcb_poll_for_reply(connection_, *sequence_, &reply, &error) == 0) return false;
    std::free(reply);
    std::free(error);
    sequence_.reset();
    return true;
  }

 private:
  xcb_connection_t* connection_;
  std::optional<unsigned> sequence_;
};

}  // namespace tavik::ui::x11
