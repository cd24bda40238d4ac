// The watch that tells a loop when to ask its display server whether it still answers, and
// when to give it up, over a timeline of probes sent and answered.
#include "ui/posix/answer_watch.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace tavik::ui::posix {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr AnswerWatch::Time kInterval = seconds(1);
constexpr AnswerWatch::Time kLimit = seconds(5);

// What the watch says at a moment of a timeline, after what happened up to it.
struct Step {
  const char* what;
  enum { kNothing, kSend, kAnswer } event;
  AnswerWatch::Time at;
  bool probe_due;
  bool overdue;
  AnswerWatch::Time wait;
};

TEST(AnswerWatch, ProbesOneAtATimeAndGivesUpAtTheLimit) {
  const Step steps[] = {
      {"before any answer a probe is due at once", Step::kNothing, seconds(100), true, false,
       milliseconds(0)},
      {"a probe out: none other, the limit counted from it", Step::kSend, seconds(100), false,
       false, kLimit},
      {"the interval passed with the probe still out: still none", Step::kNothing, seconds(102),
       false, false, seconds(3)},
      {"just short of the limit", Step::kNothing, seconds(105) - milliseconds(1), false, false,
       milliseconds(1)},
      {"answered late: the next probe an interval after the answer", Step::kAnswer,
       seconds(105) - milliseconds(1), false, false, kInterval},
      {"the interval after the answer: due", Step::kNothing, seconds(106), true, false,
       milliseconds(0)},
      {"long past it (the loop was stopped): due, never a negative wait", Step::kNothing,
       seconds(140), true, false, milliseconds(0)},
      {"sent", Step::kSend, seconds(140), false, false, kLimit},
      {"unanswered at the limit: given up", Step::kNothing, seconds(145), false, true,
       milliseconds(0)},
  };
  AnswerWatch watch(kInterval, kLimit);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.event == Step::kSend) watch.Sent(step.at);
    if (step.event == Step::kAnswer) watch.Answered(step.at);
    EXPECT_EQ(watch.ProbeDue(step.at), step.probe_due);
    EXPECT_EQ(watch.Overdue(step.at), step.overdue);
    EXPECT_EQ(watch.Wait(step.at), step.wait);
  }
}

}  // namespace
}  // namespace tavik::ui::posix
