/*
 * Checks the arithmetic of times, timeouts and deadlines: carrying between seconds and
 * nanoseconds, moving a time by a timeout, the timeout between two times, ordering against the
 * infinite time, conversion to text and to a chrono time point, and how a deadline behaves when it
 * is copied or moved into the past. Most tests are tables whose rows are traced through one
 * operation. The infinite time is built from the infinite timeout and holds -1 seconds and -1
 * nanoseconds. Tests that read the real clock keep their bounds loose, and clock_passes polls for
 * at most five seconds until a given moment is behind.
 */
#include "base/RvDeadline.h"
#include "base/RvTime.h"
#include "base/RvTimeout.h"

#include "test_support/env_guard.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using ravlo::base::kDeadlineInfinite;
using ravlo::base::kTimeoutInfinite;
using ravlo::base::kTimeoutMax;
using ravlo::base::kTimeoutNowait;
using ravlo::base::RvDeadline;
using ravlo::base::RvTime;
using ravlo::base::RvTimeout;
using ravlo::base::RvTimeSpec;

namespace {

RvTimeout ms(int value) { return RvTimeout(value, RvTimeout::MILLISECONDS); }

// Builds a time from raw seconds and nanoseconds; the constructor normalises them, as the first
// table shows.
RvTime at(std::int64_t sec, std::int32_t nsec) { return RvTime(RvTimeSpec{sec, nsec}); }

// Built from the infinite timeout; it holds -1 s and -1 ns, and it compares later than any finite
// time.
RvTime const kInfiniteTime(kTimeoutInfinite);

// Waits (bounded) until the wall clock has moved past `moment`.
bool clock_passes(RvTime const& moment) {
  // The five-second bound turns a clock that never moves into a failure instead of a hang.
  RvTime const limit = RvTime() + ms(5000);
  RvTime now;
  // The comparison is strict: a clock exactly at `moment` has not yet passed it.
  while (!(moment < now)) {
    if (limit < now) return false;
    // `now` must advance on each pass, or neither exit from the loop could be reached.
    now.Current();
  }
  return true;
}

TEST(RvTime, NormalizeCarriesSecondsBothWays) {
  struct row {
    char const* name;
    RvTimeSpec in;
    RvTimeSpec out;
  };
  // Borrow example: -2000000001 ns needs 3 s, giving -2000000001 + 3000000000 = 999999999 ns and 5
  // - 3 = 2 s. Carry example: 2000000001 ns is 2 s plus 1 ns, giving 7 s and 1 ns.
  row const rows[] = {
      {"a full second of nanoseconds", {5, 1000000000}, {6, 0}},
      {"one nanosecond short", {5, -1}, {4, 999999999}},
      {"borrow of several seconds", {5, -2000000001}, {2, 999999999}},
      {"carry of two seconds", {5, 2000000001}, {7, 1}},
      {"already normal", {5, 999999999}, {5, 999999999}},
      {"infinite is left alone", {-1, -1}, {-1, -1}},
  };
  for (row const& r : rows) {
    SCOPED_TRACE(r.name);
    RvTimeSpec const got = RvTime(r.in).AsTimeSpec();
    EXPECT_EQ(got.sec, r.out.sec);
    EXPECT_EQ(got.nsec, r.out.nsec);
  }
}

TEST(RvTime, MovesByTimeouts) {
  struct row {
    char const* name;
    RvTime start;
    char op;
    RvTimeout by;
    RvTime expected;
  };
  // 10.5 s + 0.7 s = 11.2 s and 10.5 s - 0.7 s = 9.8 s. An infinite timeout makes the result
  // infinite whether it is added or subtracted.
  row const rows[] = {
      {"add carries into the seconds", at(10, 500000000), '+', ms(700), at(11, 200000000)},
      {"subtract borrows from the seconds", at(10, 500000000), '-', ms(700), at(9, 800000000)},
      {"whole seconds", at(10, 0), '+', ms(3000), at(13, 0)},
      {"infinite timeout added makes it infinite", at(10, 0), '+', kTimeoutInfinite, kInfiniteTime},
      {"infinite timeout subtracted makes it infinite", at(10, 0), '-', kTimeoutInfinite, kInfiniteTime},
      {"infinite time stays infinite", kInfiniteTime, '-', ms(3000), kInfiniteTime},
  };
  for (row const& r : rows) {
    SCOPED_TRACE(r.name);
    RvTime t = r.start;
    if (r.op == '+') {
      t += r.by;
    } else {
      t -= r.by;
    }
    EXPECT_TRUE(t == r.expected) << t.AsTimeSpec().sec << "." << t.AsTimeSpec().nsec;
  }
  // A timeout added on the left gives the same moment as one added on the right.
  RvTime const sum = ms(1500) + at(10, 0);
  EXPECT_TRUE(sum == at(11, 500000000));
  EXPECT_TRUE(at(10, 0) + ms(1500) == at(11, 500000000));
}

TEST(RvTime, DifferenceIsATimeout) {
  struct row {
    char const* name;
    RvTime a;
    RvTime b;
    RvTimeout expected;
  };
  // 100 s - 98.5 s = 1500 ms; 999999 ns is under one millisecond and truncates to 0. A negative
  // difference gives infinite rather than 0, and 100000 s, well above four hours (14400 s), clamps
  // to the maximum, as does 2^40 s, which would overflow an int count of milliseconds.
  row const rows[] = {
      {"plain difference", at(100, 0), at(98, 500000000), ms(1500)},
      {"sub-millisecond part truncates", at(100, 999999), at(100, 0), ms(0)},
      {"infinite minus anything is infinite", kInfiniteTime, at(100, 0), kTimeoutInfinite},
      {"anything minus infinite is no wait", at(100, 0), kInfiniteTime, kTimeoutNowait},
      {"a passed moment is infinite, not zero", at(98, 0), at(100, 0), kTimeoutInfinite},
      {"beyond four hours is the maximum", at(100000, 0), at(0, 0), kTimeoutMax},
      {"far beyond the int range still clamps", at(std::int64_t(1) << 40, 0), at(0, 0), kTimeoutMax},
      {"far in the past is infinite", at(0, 0), at(std::int64_t(1) << 40, 0), kTimeoutInfinite},
  };
  for (row const& r : rows) {
    SCOPED_TRACE(r.name);
    // The results are compared as milliseconds, where the infinite timeout reads -1.
    EXPECT_EQ((r.a - r.b).AsUnit(RvTimeout::MILLISECONDS), r.expected.AsUnit(RvTimeout::MILLISECONDS));
  }
}

TEST(RvTime, AgainstTheClock) {
  RvTime two_seconds_ago;
  two_seconds_ago -= ms(2000);
  // A moment two seconds in the past gives an infinite timeout, both from a difference and through
  // AsTimeout.
  EXPECT_TRUE((two_seconds_ago - RvTime()).IsInfinite());
  EXPECT_TRUE(two_seconds_ago.AsTimeout().IsInfinite());
  // Now minus the infinite deadline is 0 ms, the no-wait timeout.
  EXPECT_EQ((RvTime() - kDeadlineInfinite).AsUnit(RvTimeout::MILLISECONDS), 0);
  EXPECT_TRUE(kDeadlineInfinite.AsTimeout().IsInfinite());
}

TEST(RvTime, InfiniteIsLaterThanEveryFiniteTime) {
  RvTime const early = at(100, 0);
  RvTime const late = at(100, 1);
  struct row {
    char const* name;
    RvTime a;
    RvTime b;
    bool lt, gt, le, ge, eq;
  };
  // The infinite time holds -1 seconds yet still orders after every finite time, and two infinite
  // times are equal.
  row const rows[] = {
      {"nanoseconds decide within a second", early, late, true, false, true, false, false},
      {"seconds decide first", at(99, 999999999), early, true, false, true, false, false},
      {"equal", early, at(100, 0), false, false, true, true, true},
      {"finite before infinite", late, kInfiniteTime, true, false, true, false, false},
      {"infinite after finite", kInfiniteTime, late, false, true, false, true, false},
      {"two infinite times are equal", kInfiniteTime, kDeadlineInfinite, false, false, true, true, true},
  };
  for (row const& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.a < r.b, r.lt);
    EXPECT_EQ(r.a > r.b, r.gt);
    EXPECT_EQ(r.a <= r.b, r.le);
    EXPECT_EQ(r.a >= r.b, r.ge);
    EXPECT_EQ(r.a == r.b, r.eq);
    EXPECT_EQ(r.a != r.b, !r.eq);
  }
}

TEST(RvTime, AsStringRendersLocalDateAndTime) {
  zu_test::zone_guard_t utc("UTC");
  // The 999999999 ns are dropped, not rounded up into the next second.
  EXPECT_EQ(at(1700000000, 999999999).AsString(), "Tue Nov 14 22:13:20 2023");
  EXPECT_EQ(at(0, 0).AsString(), "Thu Jan  1 00:00:00 1970");
  // The infinite time has no text of its own.
  EXPECT_EQ(kInfiniteTime.AsString(), "Wed Dec 31 23:59:59 1969");
  // A seconds value too large to render gives "undefined".
  EXPECT_EQ(at(std::numeric_limits<std::int64_t>::max(), 0).AsString(), "undefined");
}

TEST(RvTime, AsTimePointKeepsTheMoment) {
  // Nanoseconds survive the conversion: 1700000000 * 10^9 + 5.
  auto const since_epoch = at(1700000000, 5).AsTimePoint().time_since_epoch();
  EXPECT_EQ(boost::chrono::duration_cast<boost::chrono::nanoseconds>(since_epoch).count(),
            1700000000LL * 1000000000LL + 5);
}

// The deadline is the moment of its making plus the timeout, so it must lie between `before` and
// `after` each shifted by 5000 ms; the remaining time above 4000 ms leaves a second for delays
// within the test.
TEST(RvDeadline, LiesTheTimeoutAfterItsMaking) {
  RvTime const before;
  RvDeadline const d(ms(5000));
  RvTime const after;
  EXPECT_TRUE(before + ms(5000) <= d);
  EXPECT_TRUE(d <= after + ms(5000));
  RvTimeout const left = d.AsTimeout();
  EXPECT_TRUE(left <= ms(5000));
  EXPECT_TRUE(left > ms(4000)) << left.AsString();
  EXPECT_TRUE(RvDeadline(kTimeoutInfinite).IsInfinite());
  EXPECT_TRUE(kDeadlineInfinite.IsInfinite());
}

// A deadline that is already behind becomes infinite when copy-constructed, but keeps its moment
// when assigned.
TEST(RvDeadline, PassedDeadlineCopiesToInfiniteButAssignsAsIs) {
  RvDeadline const spent(kTimeoutNowait);
  EXPECT_FALSE(spent.IsInfinite());
  // The copy is only made once the clock is past the deadline, so the copy sees a passed moment.
  ASSERT_TRUE(clock_passes(spent));

  RvDeadline const copy(spent);
  EXPECT_TRUE(copy.IsInfinite());

  RvDeadline assigned(ms(60000));
  assigned = spent;
  EXPECT_FALSE(assigned.IsInfinite());
  EXPECT_TRUE(assigned == spent);

  // A deadline still ahead keeps its moment when copied.
  RvDeadline const ahead(ms(60000));
  RvDeadline const ahead_copy(ahead);
  EXPECT_TRUE(ahead_copy == ahead);
  EXPECT_TRUE(RvDeadline(kDeadlineInfinite).IsInfinite());
}

// 60 s ahead minus 120 s lands 60 s in the past, which turns the deadline infinite; a plain time
// moved the same way keeps its moment.
TEST(RvDeadline, ArithmeticIntoThePastMakesItInfinite) {
  RvDeadline d(ms(60000));
  d -= ms(120000);
  EXPECT_TRUE(d.IsInfinite());

  // A plain time moved into the past keeps its moment.
  RvTime t = RvTime() + ms(60000);
  t -= ms(120000);
  EXPECT_FALSE(t.IsInfinite());

  RvDeadline ahead(ms(1000));
  // `expected` is computed from the same moment before the +=, so the two must be equal.
  RvTime const expected = ahead + ms(1000);
  ahead += ms(1000);
  EXPECT_TRUE(ahead == expected);
}

}  // namespace
