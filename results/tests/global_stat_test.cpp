/*
 * Tests global_stat_t: subtraction that stops at zero, sent counters catching up through the
 * difference, the log text, and a scanner record built from report statistics.
 */
#include "results/global_stat.h"

#include "report_parser/report_stats.h"

#include <gtest/gtest.h>

namespace {

using zu::global_stat_t;

global_stat_t record(std::size_t base) {
  global_stat_t r;
  // Counter i holds base + i, so each counter differs from the others; record(1) runs from cured 1
  // to deleted 8.
  for (std::size_t i = 0; i < global_stat_t::enum_size; ++i) r[i] = base + i;
  return r;
}

TEST(GlobalStat, SubtractionNeverWrapsBelowZero) {
  global_stat_t counters = record(10);
  global_stat_t sent = record(5);
  sent[global_stat_t::moved] = 100;  // the counter was reset since it was sent
  sent[global_stat_t::cured] = 10;   // equal: nothing new
  // Counters run 10 to 17 and sent runs 5 to 12, so errors give 11 - 6 = 5; moved gives 0 instead
  // of wrapping below 100.
  counters -= sent;
  EXPECT_EQ(counters[global_stat_t::moved], 0u);
  EXPECT_EQ(counters[global_stat_t::cured], 0u);
  EXPECT_EQ(counters[global_stat_t::errors], 5u);
  EXPECT_EQ(counters[global_stat_t::deleted], 5u);
}

TEST(GlobalStat, SentPlusDifferenceCatchesUpSoSecondReportIsEmpty) {
  global_stat_t const counters = record(7);
  global_stat_t sent;
  global_stat_t first = counters;
  // Subtracting an empty record leaves all of counters in first, so sent becomes counters and the
  // second difference is zero.
  first -= sent;
  sent += first;
  EXPECT_EQ(sent, counters);
  global_stat_t second = counters;
  second -= sent;
  EXPECT_TRUE(second.all_zero());
  EXPECT_NE(first, second);
}

TEST(GlobalStat, LogTextNamesEveryCounterInIndexOrder) {
  EXPECT_EQ(record(1).log_text("scanner"),
            "global stats name:scanner, cured:1, errors:2, scanned:3, infected:4, malicious:5, suspicious:6, "
            "moved:7, deleted:8");
}

TEST(GlobalStat, ScannerRecordTakesCountersAndScannedTotal) {
  report::report_stats_t stats;
  stats.add(report::entry_info_t(report::entry_virus, report::entry_virus_infected));
  stats.add(report::entry_info_t(report::entry_virus, report::entry_virus_adware));
  stats.add(report::entry_info_t(report::entry_action, report::entry_action_moved));
  stats.add(report::entry_info_t(report::entry_error));
  // scanned comes from the 40 passed in, not from the four entries; the error entry counts under
  // errors.
  global_stat_t const r = global_stat_t::from_scanner(stats, 40);
  EXPECT_EQ(r[global_stat_t::scanned], 40u);
  EXPECT_EQ(r[global_stat_t::infected], stats.infected());
  EXPECT_EQ(r[global_stat_t::malicious], stats.malicious());
  EXPECT_EQ(r[global_stat_t::moved], 1u);
  EXPECT_EQ(r[global_stat_t::errors], 1u);
  EXPECT_EQ(r[global_stat_t::deleted], 0u);
}

}  // namespace
