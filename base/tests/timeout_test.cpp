/*
 * Tests RvTimeout's conversion between seconds and milliseconds, its clamp to a four-hour maximum,
 * negative values as infinite, saturating addition and subtraction, ordering, timeval conversion
 * and text rendering. Most tests run tables of rows, and SCOPED_TRACE makes a failing check name
 * its row. Results are compared in milliseconds, where an infinite timeout reads back as -1.
 */
#include "base/RvTimeout.h"

#include "base/RvException.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

using ravlo::base::kTimeoutInfinite;
using ravlo::base::kTimeoutMax;
using ravlo::base::kTimeoutNowait;
using ravlo::base::RvParameterError;
using ravlo::base::RvTimeout;

namespace {

// Every timeout a test builds from a plain number goes through this, in milliseconds.
RvTimeout ms(int value) { return RvTimeout(value, RvTimeout::MILLISECONDS); }

TEST(RvTimeout, SetConvertsAndClamps) {
  struct row {
    char const* name;
    int value;
    RvTimeout::Unit unit;
    int expected_ms;  // -1: infinite
  };
  // Worked clamp: 20000 s gives 20,000,000 ms, above the 14,400,000 ms maximum, so it reads back
  // 14400000. The INT_MAX seconds row needs the clamp to happen without the int product wrapping
  // first.
  row const rows[] = {
      {"seconds", 5, RvTimeout::SECONDS, 5000},
      {"seconds above four hours clamp", 20000, RvTimeout::SECONDS, 14400000},
      {"exactly four hours in seconds", 14400, RvTimeout::SECONDS, 14400000},
      {"seconds that would overflow the product", INT_MAX, RvTimeout::SECONDS, 14400000},
      {"negative seconds are infinite", -3, RvTimeout::SECONDS, -1},
      {"negative milliseconds are infinite", -1, RvTimeout::MILLISECONDS, -1},
      {"zero is finite", 0, RvTimeout::MILLISECONDS, 0},
      {"milliseconds just above the maximum", 14400001, RvTimeout::MILLISECONDS, 14400000},
      {"largest int of milliseconds", INT_MAX, RvTimeout::MILLISECONDS, 14400000},
      {"negative with an unknown unit is infinite, not an error", -7, static_cast<RvTimeout::Unit>(7), -1},
  };
  for (row const& r : rows) {
    SCOPED_TRACE(r.name);
    RvTimeout const t(r.value, r.unit);
    // Checking IsInfinite beside the number makes the -1 reading and the infinite flag agree on
    // every row.
    EXPECT_EQ(t.AsUnit(RvTimeout::MILLISECONDS), r.expected_ms);
    EXPECT_EQ(t.IsInfinite(), r.expected_ms == -1);
  }
}

TEST(RvTimeout, AsUnitTruncatesSecondsAndGivesMinusOneForInfinite) {
  // Converting down truncates: 1999 ms is 1 s and 999 ms is 0 s, not rounded.
  EXPECT_EQ(ms(1999).AsUnit(RvTimeout::SECONDS), 1);
  EXPECT_EQ(ms(999).AsUnit(RvTimeout::SECONDS), 0);
  EXPECT_EQ(kTimeoutInfinite.AsUnit(RvTimeout::SECONDS), -1);
  EXPECT_EQ(kTimeoutInfinite.AsUnit(RvTimeout::MILLISECONDS), -1);
}

TEST(RvTimeout, UnknownUnitThrowsParameterError) {
  RvTimeout t = ms(100);
  try {
    // The value lies above the maximum, so the check after the catch shows that nothing clamped
    // it.
    t.Set(20000000, static_cast<RvTimeout::Unit>(7));
    FAIL() << "Set accepted unit 7";
  } catch (RvParameterError const& e) {
    EXPECT_STREQ(e.what(), "Timeout::Set: the 'Unit' parameter contains invalid value '7'");
  }
  // The failed Set leaves the number as milliseconds, unclamped.
  EXPECT_EQ(t.AsUnit(RvTimeout::MILLISECONDS), 20000000);

  try {
    // AsUnit checks its unit too, on a finite timeout.
    ms(100).AsUnit(static_cast<RvTimeout::Unit>(5));
    FAIL() << "AsUnit accepted unit 5";
  } catch (RvParameterError const& e) {
    EXPECT_STREQ(e.what(), "Timeout::AsUnit: the 'Unit' parameter contains invalid value '5'");
  }
}

TEST(RvTimeout, AsTimevalSplitsOrSignalsNoLimit) {
  timeval tv{};
  // 1500 ms splits into 1 s and 500000 µs, and the returned pointer is the structure passed in.
  ASSERT_EQ(ms(1500).AsTimeval(&tv), &tv);
  EXPECT_EQ(tv.tv_sec, 1);
  EXPECT_EQ(tv.tv_usec, 500000);

  ASSERT_EQ(ms(0).AsTimeval(&tv), &tv);
  EXPECT_EQ(tv.tv_sec, 0);
  EXPECT_EQ(tv.tv_usec, 0);

  // Infinite: null for select, and the structure keeps the -1 markers.
  EXPECT_EQ(kTimeoutInfinite.AsTimeval(&tv), nullptr);
  EXPECT_EQ(tv.tv_sec, -1);
  EXPECT_EQ(tv.tv_usec, -1);

  // A null output pointer gives null even for a finite timeout, so null alone does not mean
  // infinite.
  EXPECT_EQ(ms(1500).AsTimeval(nullptr), nullptr);
}

TEST(RvTimeout, ArithmeticSaturates) {
  struct row {
    char const* name;
    RvTimeout a;
    char op;
    RvTimeout b;
    RvTimeout expected;
  };
  // Subtraction floors at zero, and subtracting an infinite value always gives zero. Addition
  // involving an infinite value stays infinite. The 10,000,000 + 10,000,000 row makes 20,000,000
  // ms, which clamps to kTimeoutMax.
  row const rows[] = {
      {"difference never goes below zero", ms(3000), '-', ms(5000), ms(0)},
      {"plain difference", ms(5000), '-', ms(3000), ms(2000)},
      {"finite minus infinite is zero", ms(5000), '-', kTimeoutInfinite, ms(0)},
      {"infinite minus infinite is zero", kTimeoutInfinite, '-', kTimeoutInfinite, ms(0)},
      {"infinite minus finite stays infinite", kTimeoutInfinite, '-', ms(5000), kTimeoutInfinite},
      {"infinite plus finite", kTimeoutInfinite, '+', ms(5000), kTimeoutInfinite},
      {"finite plus infinite", ms(5000), '+', kTimeoutInfinite, kTimeoutInfinite},
      {"sum clamps to four hours", ms(10000000), '+', ms(10000000), kTimeoutMax},
      {"sum at the maximum without overflow", kTimeoutMax, '+', kTimeoutMax, kTimeoutMax},
      {"plain sum", ms(250), '+', ms(750), ms(1000)},
  };
  for (row const& r : rows) {
    SCOPED_TRACE(r.name);
    RvTimeout result = r.a;
    if (r.op == '+') {
      result += r.b;
    } else {
      result -= r.b;
    }
    // Both sides read in milliseconds, so infinite rows compare -1 with -1.
    EXPECT_EQ(result.AsUnit(RvTimeout::MILLISECONDS), r.expected.AsUnit(RvTimeout::MILLISECONDS));
  }
}

TEST(RvTimeout, InfiniteComparesLargerThanEveryFiniteValue) {
  EXPECT_TRUE(kTimeoutInfinite > kTimeoutMax);
  EXPECT_TRUE(kTimeoutMax < kTimeoutInfinite);
  // A default-constructed timeout is infinite and equals kTimeoutInfinite.
  EXPECT_TRUE(kTimeoutInfinite == RvTimeout());
  EXPECT_FALSE(kTimeoutInfinite != RvTimeout());
  EXPECT_TRUE(kTimeoutNowait < ms(1));
  EXPECT_TRUE(kTimeoutNowait <= kTimeoutNowait);
  EXPECT_TRUE(kTimeoutInfinite >= kTimeoutInfinite);
  EXPECT_FALSE(kTimeoutNowait.IsInfinite());
  EXPECT_EQ(kTimeoutMax.AsUnit(RvTimeout::MILLISECONDS), 14400000);
}

TEST(RvTimeout, AsStringNamesTheNonZeroParts) {
  struct row {
    RvTimeout t;
    char const* text;
  };
  // Worked split: 3723004 ms is 1 h, 2 m, 3 s and 4 ms. The texts pin the exact spacing, including
  // the leading, doubled and trailing spaces around zero parts.
  row const rows[] = {
      {kTimeoutInfinite, "inf"}, {ms(0), "0 ms"},      {ms(60000), " 1 m"},    {ms(3723004), "1 h  2 m 3 s 4 ms"},
      {ms(90000), " 1 m 30 s"},  {ms(250), " 250 ms"}, {ms(14400000), "4 h "}, {ms(3600001), "1 h  1 ms"},
  };
  for (row const& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(r.t.AsString(), r.text);
  }
}

}  // namespace
