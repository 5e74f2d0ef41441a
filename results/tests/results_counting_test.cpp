#include "results/results_counting.h"

#include "report_parser/report_stats.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using report::entry_info_t;

entry_info_t virus(report::entry_virus_type_t kind) { return entry_info_t(report::entry_virus, kind); }

entry_info_t acted(report::entry_action_type_t action, report::entry_virus_type_t kind) {
  entry_info_t info(report::entry_action, action);
  info.virus = kind;
  return info;
}

// Every entry of a report takes the result's action, the file's own line and its
// archive members' lines alike; a lost kind or a missed action would count a moved
// threat as a new one.
TEST(ResultsCounting, EntriesTakeTheResultsAction) {
  struct row_t {
    const char* name;
    const char* word;
    entry_info_t entry;
    report::entry_type_t type;
    report::entry_action_type_t action;
  } const rows[] = {
      {"CuredThreat", "cured", virus(report::entry_virus_adware), report::entry_action, report::entry_action_cured},
      {"QuarantineIsMoved", "quarantine", virus(report::entry_virus_joke), report::entry_action,
       report::entry_action_moved},
      {"ArchiveLineOfAMovedResult", "moved", entry_info_t(report::entry_archive), report::entry_action,
       report::entry_action_moved},
      {"DetectedKeepsTheLine", "threat detected", virus(report::entry_virus_joke), report::entry_virus,
       report::entry_action_unknown},
      // The scanner's own action line stays an action when the word gives none.
      {"ReportActionKept", "threat detected", acted(report::entry_action_deleted, report::entry_virus_joke),
       report::entry_action, report::entry_action_deleted},
      {"ErrorKept", "error", entry_info_t(report::entry_error), report::entry_error, report::entry_action_unknown},
  };
  for (const row_t& row : rows) {
    SCOPED_TRACE(row.name);
    entry_info_t const kept = zu::results_entry_info(row.word, row.entry);
    EXPECT_EQ(kept.type, row.type);
    EXPECT_EQ(kept.action, row.action);
    EXPECT_EQ(kept.virus, row.entry.virus);
  }
}

TEST(ResultsCounting, CountsThreatsActionsAndErrorsOfNewFindingsOnly) {
  struct row_t {
    const char* name;
    const char* word;
    entry_info_t entry;
    bool counted;
  } const rows[] = {
      {"Threat", "threat detected", virus(report::entry_virus_infected), true},
      {"Action", "moved", acted(report::entry_action_moved, report::entry_virus_infected), true},
      {"Error", "contains an error", entry_info_t(report::entry_error), true},
      {"CleanObject", "threat detected", entry_info_t(report::entry_ok), false},
      {"ArchiveLine", "threat detected", entry_info_t(report::entry_archive), false},
      {"SkippedObject", "threat detected", entry_info_t(report::entry_skipped), false},
      // Words of results that are no new finding count nothing, threats included.
      {"CureRunning", "curing", virus(report::entry_virus_infected), false},
      {"BackFromQuarantine", "restored", virus(report::entry_virus_infected), false},
      {"FileGone", "not found", entry_info_t(report::entry_error), false},
      {"WordsAreExact", "Restored", virus(report::entry_virus_infected), true},
  };
  for (const row_t& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(zu::results_counts(row.word, row.entry), row.counted);
  }
}

// The file monitor reports a threat it acted on as the action alone; the threat must
// still be counted, before the action, and a scan's entries must not be doubled.
TEST(ResultsCounting, FileMonitorEntriesNamingAKindCountTheThreatFirst) {
  struct row_t {
    const char* name;
    entry_info_t entry;
    bool from_file_monitor;
    std::vector<report::entry_type_t> counted;
  } const rows[] = {
      {"ScannerAction",
       acted(report::entry_action_deleted, report::entry_virus_riskware),
       false,
       {report::entry_action}},
      {"MonitorAction",
       acted(report::entry_action_deleted, report::entry_virus_riskware),
       true,
       {report::entry_virus, report::entry_action}},
      {"MonitorThreat", virus(report::entry_virus_dialer), true, {report::entry_virus, report::entry_virus}},
      {"MonitorError", entry_info_t(report::entry_error), true, {report::entry_error}},
  };
  for (const row_t& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<entry_info_t> const counted = zu::results_counted_infos(row.entry, row.from_file_monitor);
    ASSERT_EQ(counted.size(), row.counted.size());
    for (std::size_t i = 0; i < counted.size(); ++i) {
      EXPECT_EQ(counted[i].type, row.counted[i]);
      EXPECT_EQ(counted[i].virus, row.entry.virus);
      EXPECT_EQ(counted[i].action, row.entry.action);
    }
  }
}

TEST(ResultsCounting, ScannerTotalLivesBesideTheCounters) {
  report::report_stats_t stats;
  EXPECT_EQ(zu::stored_scanner_total(stats), 0u);
  stats.named_counts["other"] = 7;
  EXPECT_EQ(zu::stored_scanner_total(stats), 0u);
  zu::store_scanner_total(stats, 12);
  EXPECT_EQ(zu::stored_scanner_total(stats), 12u);
  EXPECT_EQ(stats.named_counts.at("other"), 7u);
  // Counting entries leaves the stored total alone.
  stats.add(virus(report::entry_virus_infected));
  EXPECT_EQ(zu::stored_scanner_total(stats), 12u);
}

zu::global_stat_t scanned(std::size_t n) {
  zu::global_stat_t record;
  record[zu::global_stat_t::scanned] = n;
  return record;
}

TEST(UnsentStat, SendsTheGrowthSinceWhatTheAgentTook) {
  zu::unsent_stat_t unsent;
  EXPECT_EQ(unsent.of(scanned(5)), scanned(5));
  unsent.sent(unsent.of(scanned(5)));
  EXPECT_TRUE(unsent.of(scanned(5)).all_zero());
  EXPECT_EQ(unsent.of(scanned(8)), scanned(3));
  // A record that did not go out is sent again, whole, by the next report.
  EXPECT_EQ(unsent.of(scanned(9)), scanned(4));
  // Totals reset by their owner give nothing until they pass what was sent.
  unsent.sent(unsent.of(scanned(9)));
  EXPECT_TRUE(unsent.of(scanned(2)).all_zero());
  EXPECT_EQ(unsent.of(scanned(11)), scanned(2));
  unsent.clear();
  EXPECT_EQ(unsent.of(scanned(11)), scanned(11));
}

}  // namespace
