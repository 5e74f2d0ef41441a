#include "common/zu_time.h"

#include "test_support/env_guard.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace {

// Runs a test under a fixed zone (UTC until it picks one) and restores the zone the process had.
class ZuTime : public ::testing::Test {
protected:
  void use_zone(const char* zone) { zone_.set(zone); }

private:
  zu_test::zone_guard_t zone_{"UTC"};
};

long const some_time = 1700000000;  // 2023-11-14 22:13:20 UTC

TEST_F(ZuTime, FormatsInUtcAndInTheLocalZone) {
  struct row {
    const char* zone;
    const char* local;
  } const rows[] = {
      {"UTC0", "2023/11/14 22:13:20 "},
      {"EST5", "2023/11/14 17:13:20 "},
      // across midnight into the next day
      {"JST-9", "2023/11/15 07:13:20 "},
  };
  for (auto const& r : rows) {
    SCOPED_TRACE(r.zone);
    use_zone(r.zone);
    EXPECT_EQ(zu_utils::get_format_gm_time("%Y/%m/%d %H:%M:%S ", some_time), "2023/11/14 22:13:20 ");
    EXPECT_EQ(zu_utils::get_format_local_time("%Y/%m/%d %H:%M:%S ", some_time), r.local);
  }
}

TEST_F(ZuTime, LogStampIsTwentyCharactersEndingInABlank) {
  use_zone("CET-1CEST,M3.5.0,M10.5.0/3");
  std::string const stamp = zu_utils::get_format_local_time("%Y/%m/%d %H:%M:%S ", std::time(nullptr));
  ASSERT_EQ(stamp.size(), 20u);
  EXPECT_EQ(stamp.back(), ' ');
}

TEST_F(ZuTime, EmptyAndOverlongFormatsGiveEmptyText) {
  EXPECT_EQ(zu_utils::get_format_gm_time("", some_time), "");
  EXPECT_EQ(zu_utils::get_format_local_time("", some_time), "");
  // A result that does not fit 1023 bytes gives no half-written text.
  EXPECT_EQ(zu_utils::get_format_gm_time(std::string(600, 'x') + "%Y" + std::string(600, 'y'), some_time), "");
}

TEST_F(ZuTime, ThreadHoldingTheTimeMutexGetsEmptyTextNotADeadlock) {
  zu::mutex_block_t block(zu::sync_strftime, "sync_strftime", __FILE__, __LINE__);
  EXPECT_EQ(zu_utils::get_format_gm_time("%Y", some_time), "");
}

}  // namespace
