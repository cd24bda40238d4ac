#pragma once

#include <chrono>

namespace tavik::ui::posix {

// Whether a display server still answers, for a loop that never blocks on it: now and then the
// loop sends a probe, a round trip whose answer it does not wait for but notes when it comes,
// and gives the server up once a probe has gone unanswered for the limit. Probes are one at a
// time, so a server that answers slowly is probed no faster than it answers. Times are on one
// monotonic clock; the watch reads no clock of its own, so that the loop's turn and the watch
// agree on what "now" is.
class AnswerWatch {
 public:
  using Time = std::chrono::nanoseconds;

  // `interval`: from an answer to the next probe; `limit`: how long a probe may wait.
  AnswerWatch(Time interval, Time limit) : interval_(interval), limit_(limit) {}

  // A probe, or any request whose answer the loop awaits, went out at `now`.
  void Sent(Time now) {
    asked_ = true;
    asked_at_ = now;
  }
  // Its answer came at `now`.
  void Answered(Time now) {
    asked_ = false;
    answered_at_ = now;
  }

  // Whether the loop should send a probe now: none is out, and the interval since the last
  // answer has passed (there has been none: at once).
  bool ProbeDue(Time now) const { return !asked_ && now >= answered_at_ + interval_; }
  // Whether the probe that is out has waited past the limit: the server is given up.
  bool Overdue(Time now) const { return asked_ && now >= asked_at_ + limit_; }
  // How long the loop may wait before the watch has something to do: a probe to send or one
  // to give up on. Never negative.
  Time Wait(Time now) const {
    const Time next = asked_ ? asked_at_ + limit_ : answered_at_ + interval_;
    return next > now ? next - now : Time::zero();
  }

 private:
  Time interval_;
  Time limit_;
  bool asked_ = false;
  Time asked_at_{};
  Time answered_at_ = Time::min() / 2;  // long ago: the first probe is due at once
};

// How the saver's loops probe their display: from an answer to the next probe; and how long a
// probe, or a display's first answer, may wait, for the saver and the idle watch alike: long
// enough for a busy server or compositor on a loaded machine, short enough that a screen covered
// by a display that went quiet is soon given back.
inline constexpr AnswerWatch::Time kProbeInterval = std::chrono::seconds(1);
inline constexpr AnswerWatch::Time kAnswerLimit = std::chrono::seconds(5);

}  // namespace tavik::ui::posix
