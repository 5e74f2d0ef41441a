/*
 * Tests the quarantine clean-up rules. A backup ages by calendar days against the timeout, and the
 * size rule removes the oldest entries until the stored bytes fit the allowed share of available
 * space. A fixture stores real files in a temporary quarantine, and each test builds a fresh model
 * over the same directory so it sees what earlier adds wrote. Available space comes from a
 * callable that returns a fixed number of bytes.
 */
#include "quarantine/qu_cleanup.h"

#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <fstream>
#include <string>

namespace {

using zu::qu_file_t;
using zu::quarantine_model_t;

std::time_t local_time(int year, int month, int day, int hour) {
  struct tm broken {};
  broken.tm_year = year - 1900;
  broken.tm_mon = month - 1;
  broken.tm_mday = day;
  broken.tm_hour = hour;
  // -1 lets mktime decide daylight saving, so the hour given is local wall-clock time on either
  // side of a change.
  broken.tm_isdst = -1;
  return std::mktime(&broken);
}

TEST(QuCleanup, BackupsAgeByCalendarDays) {
  // Elapsed hours do not decide: the first row is only 61 hours old but three calendar days, so it
  // is obsolete with a timeout of two. The second, 26 hours old over two calendar days, is not,
  // and a timeout of zero keeps an entry made the same day.
  struct row {
    char const* name;
    char const* state;
    std::time_t made;
    std::time_t now;
    int days;
    bool obsolete;
  } const rows[] = {
      {"three days with timeout two", "temp", local_time(2025, 3, 10, 12), local_time(2025, 3, 13, 1), 2, true},
      {"two days with timeout two", "temp", local_time(2025, 3, 11, 23), local_time(2025, 3, 13, 1), 2, false},
      {"made today", "temp", local_time(2025, 3, 13, 0), local_time(2025, 3, 13, 23), 0, false},
      {"moved entries never age", "", local_time(2020, 1, 1, 12), local_time(2025, 3, 13, 1), 2, false},
      // Day of year counts from 0 and a year as 365 days: 31 December of a leap year
      // is day 365, 1 January day 0 of a year 365 days later.
      {"leap year's last day", "temp", local_time(2024, 12, 31, 23), local_time(2025, 1, 1, 1), 0, false},
  };
  for (auto const& r : rows) {
    SCOPED_TRACE(r.name);
    qu_file_t record;
    record.status.state = r.state;
    // Only the state and the time are set; an empty state marks a moved entry, which the fourth
    // row shows never ages.
    record.status.time = static_cast<std::int32_t>(r.made);
    EXPECT_EQ(zu::is_obsolete_backup(record, r.days, r.now), r.obsolete);
  }
}

class QuarantineCleanup : public ::testing::Test {
protected:
  quarantine_model_t store() const { return quarantine_model_t(tmp / "q", 0600, -1, -1); }

  // Stores a file of `bytes` bytes made at `time`, as a backup or moved.
  std::string add(const std::string& name, std::size_t bytes, std::time_t time, bool backup) {
    std::string const path = tmp / name;
    // The temporary ofstream writes and closes the file before the model takes it in.
    std::ofstream(path) << std::string(bytes, 'x');
    qu_file_t record(path, false);
    record.status.time = static_cast<std::int32_t>(time);
    quarantine_model_t s = store();
    if (backup)
      s.make_backup(record);
    else
      s.to_quarantine(record, false);
    // The stored name is the entry's full path inside the quarantine, which stored() checks
    // directly.
    return record.status.quarantine_name;
  }

  bool stored(const std::string& path) const {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
  }

  zu_test::temp_dir_t tmp;
};

zu::available_space_t space(std::int64_t bytes) {
  // Ignores the path and reports a fixed number of available bytes.
  return [bytes](const std::string&) { return bytes; };
}

TEST_F(QuarantineCleanup, RemovesOnlyBackupsOlderThanTheTimeout) {
  std::time_t const now = local_time(2025, 6, 20, 12);
  std::string const old_backup = add("old", 1, now - 3 * 86400, true);
  std::string const new_backup = add("new", 1, now, true);
  std::string const old_moved = add("moved", 1, now - 30 * 86400, false);
  quarantine_model_t s = store();
  // Free space is so large that the size rule cannot trigger, leaving only the age rule at two
  // days.
  zu::remove_obsoleted(s, 2, 100, now, space(1000000));
  EXPECT_FALSE(stored(old_backup));
  EXPECT_FALSE(stored(old_backup + "__file_info"));
  EXPECT_TRUE(stored(new_backup));
  EXPECT_TRUE(stored(old_moved));
}

TEST_F(QuarantineCleanup, SizeRuleRemovesOldestUntilWithinTheLimit) {
  std::time_t const now = std::time(nullptr);
  std::string const oldest = add("a", 10, now - 300, false);
  std::string const middle = add("b", 10, now - 200, true);
  std::string const newest = add("c", 10, now - 100, false);
  quarantine_model_t s = store();
  // 30 bytes of 250 available: 12 percent against a limit of 10.
  zu::remove_obsoleted(s, 1000, 10, now, space(250));
  // The entry made 300 seconds ago goes first whether it was moved or is a backup, and removal
  // stops once the share is within the limit.
  EXPECT_FALSE(stored(oldest));
  EXPECT_TRUE(stored(middle));
  EXPECT_TRUE(stored(newest));
  // 20 of 250 is 8 percent: 80 percent of what is allowed.
  EXPECT_EQ(zu::used_share(s.get_file_list(), 10, space(250)), 80u);
}

TEST_F(QuarantineCleanup, ZeroSizeLimitRemovesEveryEntryWithBytes) {
  std::time_t const now = std::time(nullptr);
  add("a", 10, now - 300, false);
  std::string const empty = add("e", 0, now - 100, false);
  quarantine_model_t s = store();
  // With a limit of 0 every entry holding bytes must go; the empty one adds nothing and stays, so
  // the share drops to 0.
  zu::remove_obsoleted(s, 1000, 0, now, space(250));
  auto const left = s.get_file_list();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]->status.quarantine_name, empty);
  EXPECT_EQ(zu::used_share(left, 0, space(250)), 0u);
}

TEST_F(QuarantineCleanup, UnknownOrNoFreeSpaceRemovesNothing) {
  std::time_t const now = std::time(nullptr);
  add("a", 10, now - 300, false);
  quarantine_model_t s = store();
  // Zero available bytes gives no share to compute, and the entry stays.
  zu::remove_obsoleted(s, 1000, 10, now, space(0));
  EXPECT_EQ(s.get_file_list().size(), 1u);
}

TEST(QuCleanupFind, FindsByStoredBaseName) {
  boost::shared_ptr<qu_file_t> record(new qu_file_t);
  record->status.quarantine_name = "/q/x(1)";
  EXPECT_TRUE(zu::qu_file_list_find_by_basename("x(1)")(record));
  // Only the whole base name matches, not a prefix of it.
  EXPECT_FALSE(zu::qu_file_list_find_by_basename("x")(record));
}

}  // namespace
