#include "report_parser/report_stats.h"

#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

using namespace report;

namespace {

struct counts_t {
  unsigned total, infected, suspicious, malicious, neutralized, errors, cured;
};

struct stats_case {
  const char* name;
  std::vector<entry_info_t> added;
  counts_t expected;
};

counts_t counts_of(const report_stats_t& s) {
  return {s.total(), s.infected(), s.suspicious(), s.malicious(), s.neutralized(), s.errors(), s.cured()};
}

void expect_counts(const counts_t& got, const counts_t& want) {
  EXPECT_EQ(got.total, want.total);
  EXPECT_EQ(got.infected, want.infected);
  EXPECT_EQ(got.suspicious, want.suspicious);
  EXPECT_EQ(got.malicious, want.malicious);
  EXPECT_EQ(got.neutralized, want.neutralized);
  EXPECT_EQ(got.errors, want.errors);
  EXPECT_EQ(got.cured, want.cured);
}

entry_info_t act(entry_action_type_t a) { return entry_info_t(entry_action, a); }
entry_info_t vir(entry_virus_type_t v) { return entry_info_t(entry_virus, v); }

}  // namespace

TEST(ReportStats, CountsByTable) {
  const stats_case cases[] = {
      {"Empty", {}, {0, 0, 0, 0, 0, 0, 0}},
      {"ObjectsCountInTotal",
       {entry_info_t(entry_ok), entry_info_t(entry_archive), vir(entry_virus_infected)},
       {3, 1, 0, 0, 0, 0, 0}},
      // Skipped, failed and acted-on lines are no objects of their own.
      {"NonObjectsLeaveTotal",
       {entry_info_t(entry_skipped), entry_info_t(entry_error), act(entry_action_cured)},
       {0, 0, 0, 0, 0, 1, 1}},
      // Neutralised objects never exceed the threats seen.
      {"CuredWithoutThreatIsCapped", {act(entry_action_cured), act(entry_action_cured)}, {0, 0, 0, 0, 0, 0, 2}},
      {"CuredAfterThreatCounts",
       {vir(entry_virus_infected), act(entry_action_cured), act(entry_action_cured)},
       {1, 1, 0, 0, 1, 0, 2}},
      {"SuspiciousIsNotMalicious", {vir(entry_virus_suspicious)}, {1, 0, 1, 0, 0, 0, 0}},
      {"AdwareIsMalicious", {vir(entry_virus_adware)}, {1, 0, 0, 1, 0, 0, 0}},
      {"ModificationIsInfected", {vir(entry_virus_modification)}, {1, 1, 0, 0, 0, 0, 0}},
      {"EveryMaliciousKind",
       {vir(entry_virus_adware), vir(entry_virus_dialer), vir(entry_virus_joke), vir(entry_virus_riskware),
        vir(entry_virus_hacktool)},
       {5, 0, 0, 5, 0, 0, 0}},
  };
  for (const stats_case& c : cases) {
    SCOPED_TRACE(c.name);
    report_stats_t stats;
    for (const entry_info_t& info : c.added) stats.add(info);
    expect_counts(counts_of(stats), c.expected);
  }
}

// A write error is an action and nothing else: no type count, no total, no cap.
TEST(ReportStats, WriteErrorCountsOnlyAsAction) {
  report_stats_t stats;
  stats.add(vir(entry_virus_infected));
  stats.add(act(entry_action_cured));
  stats.add(act(entry_action_write_error));
  EXPECT_EQ(stats.get(entry_action_write_error), 1u);
  EXPECT_EQ(stats.get(entry_action), 1u);
  EXPECT_EQ(stats.total(), 1u);
}

TEST(ReportStats, ReloadKeepsCountsButActions) {
  report_stats_t stats;
  stats.add(vir(entry_virus_infected));
  stats.add(vir(entry_virus_joke));
  stats.add(entry_info_t(entry_error));
  stats.add(act(entry_action_moved));
  stats.named_counts["scanner"] = 7;
  std::stringstream text;
  {
    boost::archive::text_oarchive out(text);
    out << stats;
  }
  report_stats_t back;
  {
    boost::archive::text_iarchive in(text);
    in >> back;
  }
  EXPECT_EQ(back.total(), 2u);
  EXPECT_EQ(back.infected(), 1u);
  EXPECT_EQ(back.malicious(), 1u);
  EXPECT_EQ(back.errors(), 1u);
  EXPECT_EQ(back.neutralized(), 1u);  // a type count: stored
  EXPECT_EQ(back.moved(), 0u);        // an action count: not stored
  EXPECT_EQ(back.named_counts["scanner"], 7u);
}

// The stored form is read by earlier and later panels: member order and enum values
// are fixed. The text: class preamble, total 1, the type map (preamble, one item, item
// version, pair preamble, key 1 = entry_ok, count 1), an empty virus map, and the named
// map with "scanner" 3.
TEST(ReportStats, StoredFormIsStable) {
  report_stats_t stats;
  stats.add(entry_info_t(entry_ok));
  stats.named_counts["scanner"] = 3;
  std::ostringstream text;
  {
    boost::archive::text_oarchive out(text, boost::archive::no_header);
    out << stats;
  }
  EXPECT_EQ(text.str(), "0 0 1 0 0 1 0 0 0 1 1 0 0 0 0 0 0 1 0 0 0 7 scanner 3\n");
}
