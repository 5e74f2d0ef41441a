/*
 * Tests the helpers behind the scan results page: which report entries are counted and under what
 * type and action, how stripe sizes and fills come from the statistics, which counter feeds each
 * figure, the progress cap and percent rounding, and the text of the actions summary. Each test
 * builds its input directly, calls one helper and compares the result with fixed values. The
 * table-driven tests name each row with SCOPED_TRACE, so a failure points to the row that caused
 * it.
 */
#include "results/sc_results_model.h"

#include "report_parser/report_stats.h"

#include <gtest/gtest.h>

namespace {

// Sets only the path and type. A virus entry also gets the infected kind; any other type leaves
// info.virus at its default.
report::entry_t entry(report::entry_type_t type, const std::string& path = "/f") {
  report::entry_t e;
  e.path = path;
  e.info.type = type;
  if (type == report::entry_virus) e.info.virus = report::entry_virus_infected;
  return e;
}

TEST(ScCountedInfo, FollowsTheActionWord) {
  // Each row gives the action word and input flags passed to sc_counted_info, whether a result is
  // expected, and the type and action it must carry if there is one.
  struct row_t {
    const char* name;
    const char* word;
    report::entry_type_t type;
    bool has_error;
    bool same_path;
    bool counted;
    report::entry_type_t counted_type;
    report::entry_action_type_t action;
  } const rows[] = {
      {"CuredMakesActionEntry", "cured", report::entry_ok, false, false, true, report::entry_action,
       report::entry_action_cured},
      // An archive's own line is not changed by the word and, as no threat, not counted.
      {"CuredArchiveNotCounted", "cured", report::entry_archive, false, false, false, report::entry_archive,
       report::entry_action_unknown},
      {"RemovedIsDeleted", "removed", report::entry_virus, false, false, true, report::entry_action,
       report::entry_action_deleted},
      {"ErrorCountedUnchanged", "contains an error", report::entry_ok, true, false, true, report::entry_ok,
       report::entry_action_unknown},
      {"NoWordOkCounted", "", report::entry_ok, false, false, true, report::entry_ok, report::entry_action_unknown},
      {"SamePathOkOnce", "", report::entry_ok, false, true, false, report::entry_ok, report::entry_action_unknown},
      {"ReportNotCounted", "report", report::entry_virus, false, false, false, report::entry_virus,
       report::entry_action_unknown},
      {"CuringNotCounted", "curing", report::entry_virus, false, false, false, report::entry_virus,
       report::entry_action_unknown},
      {"RestoredNotCounted", "restored", report::entry_virus, false, false, false, report::entry_virus,
       report::entry_action_unknown},
      {"NotFoundNotCounted", "not found", report::entry_virus, false, false, false, report::entry_virus,
       report::entry_action_unknown},
      {"IgnoredThreatStaysThreat", "ignored", report::entry_virus, false, false, true, report::entry_virus,
       report::entry_action_unknown},
  };
  for (const row_t& row : rows) {
    SCOPED_TRACE(row.name);
    boost::optional<report::entry_info_t> const info =
        zu::sc_counted_info(row.word, entry(row.type), row.has_error, row.same_path);
    // ASSERT stops a row whose presence is wrong before the optional is dereferenced. Rows
    // expected to be left uncounted skip the type and action checks.
    ASSERT_EQ(bool(info), row.counted);
    if (!info) continue;
    EXPECT_EQ(info->type, row.counted_type);
    EXPECT_EQ(info->action, row.action);
  }
}

// With empty statistics, every stripe has size 0 and a full fill. With 200 ok and 100 error
// entries, scanned and skipped share a size of 50. Scanned is full, and skipped fills errors()
// over total().
TEST(ScStripes, PairsShareSizeAndFill) {
  report::report_stats_t none;
  for (const zu::stripe_layout_t& s : zu::sc_stripes(none)) {
    EXPECT_EQ(s.max_size, 0u);
    EXPECT_DOUBLE_EQ(s.fraction, 1.0);
  }
  report::report_stats_t stats;
  for (int i = 0; i < 200; ++i) stats.add(report::entry_info_t(report::entry_ok));
  for (int i = 0; i < 100; ++i) stats.add(report::entry_info_t(report::entry_error));
  std::vector<zu::stripe_layout_t> const s = zu::sc_stripes(stats);
  EXPECT_EQ(s[zu::sc_scanned].max_size, 50u);
  EXPECT_EQ(s[zu::sc_skipped].max_size, 50u);
  EXPECT_DOUBLE_EQ(s[zu::sc_scanned].fraction, 1.0);
  EXPECT_DOUBLE_EQ(s[zu::sc_skipped].fraction, stats.errors() / double(stats.total()));
}

// Each figure from its own counter: distinct counts show a swapped pair.
TEST(ScFigures, EachFigureFromItsCounter) {
  report::report_stats_t stats;
  struct row_t {
    report::entry_info_t info;
    unsigned times;
  } const counted[] = {
      {report::entry_info_t(report::entry_ok), 10},
      {report::entry_info_t(report::entry_error), 2},
      {report::entry_info_t(report::entry_virus, report::entry_virus_infected), 3},
      {report::entry_info_t(report::entry_virus, report::entry_virus_adware), 4},
      {report::entry_info_t(report::entry_virus, report::entry_virus_suspicious), 5},
      {report::entry_info_t(report::entry_action, report::entry_action_cured), 1},
  };
  // Each entry is added its row's count of times, so the totals are 10, 2, 3, 4, 5 and 1.
  for (const row_t& row : counted)
    for (unsigned i = 0; i < row.times; ++i) stats.add(row.info);
  std::vector<unsigned> const f = zu::sc_figures(stats);
  ASSERT_EQ(f.size(), static_cast<std::size_t>(zu::sc_stripe_count));
  // Scanned is compared with total() rather than a literal, so the test does not depend on which
  // entry kinds total() includes.
  EXPECT_EQ(f[zu::sc_scanned], stats.total());
  EXPECT_EQ(f[zu::sc_skipped], 2u);
  EXPECT_EQ(f[zu::sc_infected], 3u);
  EXPECT_EQ(f[zu::sc_malicious], 4u);
  EXPECT_EQ(f[zu::sc_suspicious], 5u);
  // 12 is 3 infected plus 4 adware plus 5 suspicious. The single cure is not included.
  EXPECT_EQ(f[zu::sc_threats], 12u);
  EXPECT_EQ(f[zu::sc_cured], 1u);
}

// Both 0.99 and 1.0 are shown as 0.98. The percent truncates, so 0.555 gives 55, not 56.
TEST(ScProgress, NeverShowsMoreThanNinetyEight) {
  EXPECT_DOUBLE_EQ(zu::sc_shown_progress(0.99), 0.98);
  EXPECT_DOUBLE_EQ(zu::sc_shown_progress(1.0), 0.98);
  EXPECT_EQ(zu::sc_percent(0.555), 55);
  EXPECT_EQ(zu::sc_percent(0.5), 50);
}

// Empty lists give an empty string. {/b, /a, /b} becomes "2 files: /a, /b", sorted and without
// duplicates. Each section ends with ';' and no space, and a path containing %s %n comes out
// unchanged.
TEST(ScActionsSummary, SortedUniqueListsInOrder) {
  EXPECT_EQ(zu::sc_actions_summary({}, {}, {}), "");
  EXPECT_EQ(zu::sc_actions_summary({"/b", "/a", "/b"}, {}, {"/x %s %n"}),
            "cured 2 files: /a, /b;removed 1 files: /x %s %n;");
  EXPECT_EQ(zu::sc_actions_summary({}, {"/m"}, {}), "moved 1 files to Quarantine: /m;");
  // A long list is written whole.
  std::vector<std::string> many;
  // 200 paths, the last ending in 1199. Finding "/1199;" shows the last path and its closing
  // semicolon survive, so the list is not cut short.
  for (int i = 0; i < 200; ++i) many.push_back("/some/long/path/number/" + std::to_string(1000 + i));
  EXPECT_NE(zu::sc_actions_summary({}, {}, many).find("/1199;"), std::string::npos);
}

}  // namespace
