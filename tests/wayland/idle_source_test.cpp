// The idle watch's source on Wayland (ui/idle/wayland_idle.hpp) against a compositor of the
// tests' own (fake_compositor.hpp): which of the compositor's idle protocols it asks, that the
// idleness the compositor tells reaches the watch once for each stretch and input ends it, that
// a count from now asks the compositor anew, and that a compositor gone is given up.
#include <gtest/gtest.h>
#include <wayland-client.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "tests/wayland/fake_compositor.hpp"
#include "ui/idle/wayland_idle.hpp"
#include "ui/posix/session.hpp"

namespace tavik::ui::idle {
namespace {

using namespace std::chrono_literals;
using wayland::testing::FakeCompositor;
using wayland::testing::FakeIdleNotification;
using wayland::testing::FakeSetup;

constexpr std::chrono::milliseconds kIdleTime = 50ms;

// A watch's connection to the compositor and its source; each step the watch takes runs on a
// thread of its own while the compositor serves, as the watch and its compositor would.
class Watch {
 public:
  explicit Watch(const FakeSetup& setup)
      : compositor_(setup, {}), display_(compositor_.Connect(), wl_display_disconnect) {
    compositor_.RunClient(
        [&] { source_ = WaylandIdle(display_, kIdleTime, "the test's compositor"); });
    if (source_) Asked(1);
  }

  FakeCompositor& compositor() { return compositor_; }
  const IdleSource* source() const { return source_.get(); }

  // What the watch does between its waits: reads what came (as a showing's wait does), or
  // counts from now, which the compositor sees before the test goes on.
  void Read() {
    compositor_.RunClient([&] { EXPECT_GE(wl_display_roundtrip(display_.get()), 0); });
  }
  void CountFromNow() {
    const std::size_t asked = compositor_.IdleNotifications().size();
    compositor_.RunClient([&] { source_->CountFromNow(); });
    Asked(asked + 1);
  }

  // Once the watch has read what the compositor told, the compositor goes away: how many waits
  // the watch ends with idleness first, and that the next gives it up as the watch gives up a
  // display.
  int IdleUntilGone() {
    Read();
    compositor_.Leave();
    int idle = 0;
    std::string error;
    compositor_.RunClient([&] {
      try {
        while (idle < 3 && source_->WaitForIdle()) ++idle;
      } catch (const posix::GaveUp& e) {
        error = e.what();
      }
    });
    EXPECT_EQ(error, "lost the connection to the Wayland compositor");
    return idle;
  }

 private:
  // Serves until the compositor has been asked for `count` notifications, only the last one
  // still live.
  void Asked(std::size_t count) {
    compositor_.ServeUntil([&] {
      const auto asked = compositor_.IdleNotifications();
      if (asked.size() != count) return false;
      for (std::size_t i = 0; i + 1 < count; ++i) {
        if (asked[i]->resource != nullptr) return false;
      }
      return asked.back()->resource != nullptr;
    });
  }

  FakeCompositor compositor_;
  std::shared_ptr<wl_display> display_;
  std::unique_ptr<IdleSource> source_;  // before the connection it shares goes
};

// The notifier that honours idle inhibitors wins; with neither protocol there is no source
// (and the watch looks elsewhere). The one notification names the seat and the idle time.
TEST(IdleSource, AsksTheProtocolOffered) {
  struct Case {
    const char* name;
    bool ext, kde;
    bool source, asks_kde;
  };
  const Case cases[] = {
      {"ext_idle_notifier_v1", true, false, true, false},
      {"org_kde_kwin_idle", false, true, true, true},
      {"both", true, true, true, false},
      {"neither", false, false, false, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Watch watch(FakeSetup{.ext_idle = test.ext, .kde_idle = test.kde});
    EXPECT_EQ(watch.source() != nullptr, test.source);
    const auto asked = watch.compositor().IdleNotifications();
    ASSERT_EQ(asked.size(), test.source ? 1u : 0u);
    if (!test.source) continue;
    EXPECT_EQ(asked[0]->kde, test.asks_kde);
    EXPECT_EQ(asked[0]->timeout, kIdleTime.count());
    ASSERT_NE(asked[0]->seat, nullptr);
    EXPECT_STREQ(wl_resource_get_class(asked[0]->seat), "wl_seat");
  }
}

// Whatever the compositor told before it went away, in order, decides whether the watch's next
// wait ends with idleness; each stretch ends one wait at most, however long it lasts.
TEST(IdleSource, ToldOnceForEachStretch) {
  struct Case {
    const char* name;
    std::function<void(Watch&)> session;
    int idle;  // waits ended with idleness
  };
  const Case cases[] = {
      {"idle past the idle time", [](Watch& w) { w.compositor().Idle(kIdleTime); }, 1},
      {"idle short of it", [](Watch& w) { w.compositor().Idle(kIdleTime - 1ms); }, 0},
      {"idle, then input",
       [](Watch& w) {
         w.compositor().Idle(kIdleTime);
         w.compositor().Resume();
       },
       0},
      {"idle, input, idle again: a new stretch",
       [](Watch& w) {
         w.compositor().Idle(kIdleTime);
         w.compositor().Resume();
         w.compositor().Idle(kIdleTime);
       },
       1},
      {"idle, then counted from now before the watch read it",
       [](Watch& w) {
         w.compositor().Idle(kIdleTime);
         w.CountFromNow();
       },
       0},
      {"idle read during a showing, then counted from now",
       [](Watch& w) {
         w.compositor().Idle(kIdleTime);
         w.Read();
         w.CountFromNow();
       },
       0},
      {"counted from now, then idle past the idle time",
       [](Watch& w) {
         w.CountFromNow();
         w.compositor().Idle(kIdleTime);
       },
       1},
  };
  for (const bool kde : {false, true}) {
    for (const Case& test : cases) {
      SCOPED_TRACE(std::string(test.name) + (kde ? ", org_kde_kwin_idle" : ", ext-idle-notify"));
      Watch watch(FakeSetup{.ext_idle = !kde, .kde_idle = kde});
      ASSERT_NE(watch.source(), nullptr);
      test.session(watch);
      EXPECT_EQ(watch.IdleUntilGone(), test.idle);
    }
  }
}

// A count from now is a new notification of the same idle time on the same seat, in place of
// the one before, which the compositor sees destroyed.
TEST(IdleSource, CountsFromNowWithANewNotification) {
  for (const bool kde : {false, true}) {
    SCOPED_TRACE(kde ? "org_kde_kwin_idle" : "ext-idle-notify");
    Watch watch(FakeSetup{.ext_idle = !kde, .kde_idle = kde});
    watch.CountFromNow();
    const auto asked = watch.compositor().IdleNotifications();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0]->resource, nullptr);
    EXPECT_NE(asked[1]->resource, nullptr);
    EXPECT_EQ(asked[1]->kde, kde);
    EXPECT_EQ(asked[1]->timeout, asked[0]->timeout);
    EXPECT_EQ(asked[1]->seat, asked[0]->seat);
  }
}

}  // namespace
}  // namespace tavik::ui::idle
