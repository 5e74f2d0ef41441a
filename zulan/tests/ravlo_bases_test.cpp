/*
 * Tests the reading of the bases' timestamp file and the sorting of its time into fresh, aging,
 * outdated or future. The sorting is tested against a fixed clock, and get_state against the real
 * one.
 */
#include "zulan/ravlo_bases.h"

#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <climits>
#include <ctime>
#include <fstream>
#include <string>

namespace {

// A leading number after blanks is read, and anything after it is ignored. Text, an empty file, a
// number too large for long, or a missing file all give 0.
TEST(RavloBases, ReadsTheTimeFromTheStartOfTheFile) {
  zu_test::temp_dir_t dir;
  const struct {
    const char* name;
    const char* text;
    long time;
  } cases[] = {
      {"Number", "1700000000\n", 1700000000L},
      {"LeadingBlanksAndTrailingText", "  \n42 seconds", 42},
      {"TextInsteadOfNumber", "yesterday\n", 0},
      {"Empty", "", 0},
      {"TooLargeForLong", "99999999999999999999999999\n", 0},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const std::string path = dir / row.name;
    std::ofstream(path) << row.text;
    EXPECT_EQ(ravlo_bases::get_time(path), row.time);
  }
  EXPECT_EQ(ravlo_bases::get_time(dir / "missing"), 0);
}

// Both boundaries belong to the younger class: exactly 3 days old is still fresh and exactly 14
// days is still aging. One second more moves the time on a class. A time of 0, or LONG_MIN without
// overflow, is outdated, and any time after now is future.
TEST(RavloBases, AgeClassesAtTheirBoundaries) {
  const long now = 1700000000L;
  const long day = 86400;
  const struct {
    const char* name;
    long time;
    int state;
  } cases[] = {
      {"JustNow", now, ravlo_bases::state_fresh},
      {"ExactlyThreeDays", now - 3 * day, ravlo_bases::state_fresh},
      {"ThreeDaysAndASecond", now - 3 * day - 1, ravlo_bases::state_aging},
      {"ExactlyFourteenDays", now - 14 * day, ravlo_bases::state_aging},
      {"FourteenDaysAndASecond", now - 14 * day - 1, ravlo_bases::state_outdated},
      {"UnreadableStamp", 0, ravlo_bases::state_outdated},
      {"FarPastDoesNotOverflow", LONG_MIN, ravlo_bases::state_outdated},
      {"OneSecondAhead", now + 1, ravlo_bases::state_future},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ravlo_bases::age_class(row.time, now), row.state);
  }
}

TEST(RavloBases, StateAgainstTheClockWarnsOfTheFuture) {
  const long now = static_cast<long>(std::time(nullptr));
  EXPECT_EQ(ravlo_bases::get_state(now - 3600), ravlo_bases::state_fresh);
  EXPECT_EQ(ravlo_bases::get_state(0), ravlo_bases::state_outdated);

  ::testing::internal::CaptureStderr();
  int state = ravlo_bases::get_state(now + 86400);
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(state, ravlo_bases::state_future);
  EXPECT_NE(log.find("Last update occured in the future. Check your system time."), std::string::npos) << log;
}

}  // namespace
