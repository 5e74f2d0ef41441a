/*
 * Tests results_figures_t: the figure values and stripe layouts built from the scanner and file
 * monitor totals and the report counters, and results_action_code's mapping of exact action words.
 */
#include "results/results_figures.h"

#include "report_parser/report_stats.h"

#include <gtest/gtest.h>

namespace {

using zu::results_figures_t;

// Gives `infected` virus entries and `cured` cure actions.
report::report_stats_t threats(unsigned infected, unsigned cured) {
  report::report_stats_t stats;
  for (unsigned i = 0; i < infected; ++i)
    stats.add(report::entry_info_t(report::entry_virus, report::entry_virus_infected));
  for (unsigned i = 0; i < cured; ++i)
    stats.add(report::entry_info_t(report::entry_action, report::entry_action_cured));
  return stats;
}

TEST(ResultsFigures, StripesOfEmptyCountersAreFullAtZeroSize) {
  // With nothing counted, every stripe has size 0 and fraction 1.
  results_figures_t const f(0, 0, report::report_stats_t());
  for (int i = 0; i < results_figures_t::figure_count; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(f.values[i], 0u);
    EXPECT_EQ(f.stripes[i].max_size, 0u);
    EXPECT_DOUBLE_EQ(f.stripes[i].fraction, 1.0);
  }
}

TEST(ResultsFigures, ScannerOnlyFillsScannerAndTotal) {
  // The scanner's 3 alone fills the total; its stripe is full at size 3, and the file monitor's
  // stripe is empty.
  results_figures_t const f(3, 0, report::report_stats_t());
  EXPECT_EQ(f.values[results_figures_t::total], 3u);
  EXPECT_EQ(f.stripes[results_figures_t::scanner].max_size, 3u);
  EXPECT_DOUBLE_EQ(f.stripes[results_figures_t::scanner].fraction, 1.0);
  EXPECT_DOUBLE_EQ(f.stripes[results_figures_t::total].fraction, 1.0);
  EXPECT_DOUBLE_EQ(f.stripes[results_figures_t::guard].fraction, 0.0);
}

TEST(ResultsFigures, SizesStopAtFiftyAndThreatsPairWithNeutralised) {
  // Sizes stop at 50 from the 300; the scanner's 0.25 is 100 of 100 + 300, and one cure out of
  // four threats gives 0.25.
  results_figures_t const f(100, 300, threats(4, 1));
  EXPECT_EQ(f.stripes[results_figures_t::guard].max_size, 50u);
  EXPECT_DOUBLE_EQ(f.stripes[results_figures_t::scanner].fraction, 0.25);
  EXPECT_EQ(f.values[results_figures_t::threats], 4u);
  EXPECT_EQ(f.values[results_figures_t::cured], 1u);
  EXPECT_EQ(f.stripes[results_figures_t::threats].max_size, 4u);
  EXPECT_DOUBLE_EQ(f.stripes[results_figures_t::threats].fraction, 1.0);
  EXPECT_DOUBLE_EQ(f.stripes[results_figures_t::cured].fraction, 0.25);
}

TEST(ResultsFigures, ActionWordsGiveTheirCodes) {
  struct row_t {
    const char* word;
    report::entry_action_type_t code;
  } const rows[] = {
      {"renamed", report::entry_action_renamed},  {"cured", report::entry_action_cured},
      {"deleted", report::entry_action_deleted},  {"removed", report::entry_action_deleted},
      {"moved", report::entry_action_moved},      {"quarantine", report::entry_action_moved},
      {"restored", report::entry_action_unknown}, {"threat detected", report::entry_action_unknown},
      {"Moved", report::entry_action_unknown},
  };
  // Words must match exactly: "Moved" gives no code, while "quarantine" is a move.
  for (const row_t& row : rows) {
    SCOPED_TRACE(row.word);
    EXPECT_EQ(zu::results_action_code(row.word), row.code);
  }
}

}  // namespace
