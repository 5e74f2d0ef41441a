/*
 * Checks when zu_timeout_t fires its timeout_signal, using the main-loop helpers run_until and
 * run_for to turn the loop. expiries_t records each expiry with the steady clock, so the tests can
 * compare gaps between expiries with the period. glib_criticals_t counts GLib warnings and
 * criticals for as long as it lives; a count of zero shows that no source was removed twice. The
 * tests cover start and stop in quick succession, a stop from the slot or from another thread, and
 * a timer destroyed before or during its expiry.
 */
#include "common/zu_timeout.h"

#include "common/tests/main_loop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using zu_test::run_for;
using zu_test::run_until;
// A steady clock, so that a change of the wall clock cannot stretch or shrink the measured gaps.
typedef std::chrono::steady_clock clock_type;

namespace {

// Records the moment of every expiry.
struct expiries_t {
  // The slot captures this, so the timer must not fire after the recorder is gone; each test
  // declares the recorder after the timer and runs no loop between their destructions.
  explicit expiries_t(zu::zu_timeout_t& timer) {
    timer.timeout_signal.connect([this] { at.push_back(clock_type::now()); });
  }
  std::vector<clock_type::time_point> at;
};

// GLib reports a removal of a source that is already gone as a critical warning.
struct glib_criticals_t {
  glib_criticals_t() {
    // The handler only counts; count must stay at its address until the destructor removes the
    // handler.
    id = g_log_set_handler(
        "GLib", GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
        [](const gchar*, GLogLevelFlags, const gchar*, gpointer count) { ++*static_cast<int*>(count); }, &count);
  }
  ~glib_criticals_t() { g_log_remove_handler("GLib", id); }
  int count = 0;
  guint id;
};

}  // namespace

TEST(ZuTimeout, PeriodicTimerFiresEveryPeriodUntilStopped) {
  zu::zu_timeout_t timer;
  expiries_t expiries(timer);
  auto const started = clock_type::now();
  timer.start(40, zu::zu_timeout_t::periodic);
  ASSERT_TRUE(run_until([&] { return expiries.at.size() >= 3; }));
  EXPECT_TRUE(timer.active());
  // The bounds sit 5 ms under the 40 ms period to leave room for timer granularity, yet an expiry
  // far too early still fails.
  EXPECT_GE(expiries.at[0] - started, 35ms);
  for (size_t i = 1; i < expiries.at.size(); ++i) EXPECT_GE(expiries.at[i] - expiries.at[i - 1], 35ms);
  timer.stop();
  EXPECT_FALSE(timer.active());
  size_t const fired = expiries.at.size();
  // 150 ms is over three periods, enough for a source that was still alive to fire again.
  run_for(150ms);
  EXPECT_EQ(expiries.at.size(), fired);
}

TEST(ZuTimeout, RestartKeepsOneSourceWithTheSecondPeriod) {
  zu::zu_timeout_t timer;
  expiries_t expiries(timer);
  timer.start(15, zu::zu_timeout_t::periodic);
  // The second start must replace the 15 ms source rather than add a second one.
  timer.start(60, zu::zu_timeout_t::periodic);
  ASSERT_TRUE(run_until([&] { return expiries.at.size() >= 4; }));
  timer.stop();
  // A leftover 15 ms source would put expiries closer together than the new period.
  for (size_t i = 1; i < expiries.at.size(); ++i) EXPECT_GE(expiries.at[i] - expiries.at[i - 1], 55ms);
}

TEST(ZuTimeout, RestartOfARunningTimerCountsFromTheRestart) {
  zu::zu_timeout_t timer;
  expiries_t expiries(timer);
  timer.start(20, zu::zu_timeout_t::periodic);
  ASSERT_TRUE(run_until([&] { return expiries.at.size() >= 1; }));
  auto const restarted = clock_type::now();
  // The new period counts from here; the wait accepts only an expiry after this moment, and the
  // 190 ms bound shows that the 20 ms rhythm did not carry on.
  timer.start(200, zu::zu_timeout_t::periodic);
  ASSERT_TRUE(run_until([&] { return expiries.at.size() >= 2 && expiries.at.back() > restarted; }));
  timer.stop();
  EXPECT_GE(expiries.at.back() - restarted, 190ms);
}

TEST(ZuTimeout, OneShotFiresOnceAndEndsInactive) {
  glib_criticals_t criticals;
  struct row_t {
    const char* name;
    int type;
  };
  // Every type but periodic behaves as one-shot.
  for (row_t const row : {row_t{"OneShot", zu::zu_timeout_t::one_shot}, row_t{"Other", 7}}) {
    SCOPED_TRACE(row.name);
    zu::zu_timeout_t timer;
    expiries_t expiries(timer);
    // Value 7 is not a named type; cast to timeout_type, it must take the one-shot path.
    timer.start(20, static_cast<zu::zu_timeout_t::timeout_type>(row.type));
    ASSERT_TRUE(run_until([&] { return expiries.at.size() == 1; }));
    run_for(120ms);
    EXPECT_EQ(expiries.at.size(), 1u);
    EXPECT_FALSE(timer.active());
    // The source already ended by itself, so this stop must remove nothing; a second removal would
    // raise the criticals count.
    timer.stop();  // nothing left to remove
  }
  EXPECT_EQ(criticals.count, 0);
}

TEST(ZuTimeout, SlotThatStopsTheTimerEndsIt) {
  glib_criticals_t criticals;
  zu::zu_timeout_t timer;
  int fired = 0;
  timer.timeout_signal.connect([&] {
    ++fired;
    // Stopping from inside the emission must end the timer without removing its source twice,
    // which the criticals count checks.
    timer.stop();
  });
  timer.start(20, zu::zu_timeout_t::periodic);
  ASSERT_TRUE(run_until([&] { return fired == 1; }));
  run_for(120ms);
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(timer.active());
  EXPECT_EQ(criticals.count, 0);
}

TEST(ZuTimeout, StopRightAfterStartStopsIt) {
  zu::zu_timeout_t timer;
  expiries_t expiries(timer);
  timer.start(20, zu::zu_timeout_t::periodic);
  timer.stop();  // the start is still waiting for the GTK thread
  run_for(150ms);
  EXPECT_TRUE(expiries.at.empty());
  EXPECT_FALSE(timer.active());
}

TEST(ZuTimeout, StartAfterAStopRightAfterStartRuns) {
  zu::zu_timeout_t timer;
  expiries_t expiries(timer);
  timer.start(20, zu::zu_timeout_t::periodic);
  timer.stop();
  // This start comes after the stop, so the stop must not cancel it, even though the earlier start
  // and the stop may still be queued for the GTK thread.
  timer.start(20, zu::zu_timeout_t::one_shot);
  ASSERT_TRUE(run_until([&] { return expiries.at.size() == 1; }));
}

TEST(ZuTimeout, StopFromAnotherThreadEndsARunningTimer) {
  glib_criticals_t criticals;
  zu::zu_timeout_t timer;
  expiries_t expiries(timer);
  timer.start(10, zu::zu_timeout_t::periodic);
  ASSERT_TRUE(run_until([&] { return expiries.at.size() >= 2; }));
  // Joined before the check, so active must already read false when the stop returns, with no loop
  // iteration in between.
  std::thread([&] { timer.stop(); }).join();
  EXPECT_FALSE(timer.active());
  size_t const fired = expiries.at.size();
  run_for(100ms);
  EXPECT_EQ(expiries.at.size(), fired);
  EXPECT_EQ(criticals.count, 0);
}

TEST(ZuTimeout, TimerDestroyedBeforeItsStartRanFiresNothing) {
  int fired = 0;
  {
    zu::zu_timeout_t timer;
    timer.timeout_signal.connect([&] { ++fired; });
    // The timer is destroyed before the loop runs the start handed to it, so the queued start must
    // find nothing to start.
    timer.start(10, zu::zu_timeout_t::periodic);
  }
  run_for(100ms);
  EXPECT_EQ(fired, 0);
}

TEST(ZuTimeout, SlotMayDestroyTheTimer) {
  auto timer = std::make_unique<zu::zu_timeout_t>();
  int fired = 0;
  timer->timeout_signal.connect([&] {
    ++fired;
    // Destroys the timer inside its own emission; a second expiry after this, or a crash, fails
    // the test.
    timer.reset();
  });
  timer->start(10, zu::zu_timeout_t::periodic);
  ASSERT_TRUE(run_until([&] { return fired == 1; }));
  run_for(80ms);
  EXPECT_EQ(fired, 1);
}
