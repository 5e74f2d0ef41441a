#include "common/zu_bounded_iarchive.h"
#include "report_parser/report_stats.h"
#include "results/file_result.h"
#include "test_support/temp_dir.h"

#include <boost/archive/text_oarchive.hpp>
#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

std::string fixture(const std::string& name) {
  return zu_test::read_file(std::string(RESULTS_TEST_DATA_DIR) + "/" + name);
}

template <class T>
T read(const std::string& text) {
  std::istringstream in(text);
  zu::bounded_text_iarchive_t archive(in, 0);
  T object;
  archive >> object;
  return object;
}

template <class T>
std::string write(const T& object) {
  std::ostringstream out;
  {
    boost::archive::text_oarchive archive(out, 0);
    archive << object;
  }
  return out.str();
}

// A record whose source is a number the panel does not know (found by fuzzing: reading
// it was undefined behaviour) reads as a record of no known source and is written back
// as it came.
TEST(StoredKinds, UnknownSourceOfAFileResultIsKept) {
  const zu::file_result_t record = read<zu::file_result_t>(fixture("file_report_unknown_source.txt"));
  EXPECT_EQ(static_cast<int>(record.event_src), 5);
  EXPECT_NE(record.event_src, zu::file_result_t::event_src_scanner);
  EXPECT_NE(record.event_src, zu::file_result_t::event_src_guard);
  EXPECT_EQ(record.path, "/f");
  EXPECT_EQ(record.program, "ravlo-zu");
  EXPECT_TRUE(read<zu::file_result_t>(write(record)) == record);
}

// Statistics counters under kinds the panel does not know (found by fuzzing) leave the
// known counters as they are and are written back as they came.
TEST(StoredKinds, UnknownKindsOfStatisticsAreKept) {
  const report::report_stats_t stats = read<report::report_stats_t>(fixture("stats_unknown_kinds.txt"));
  EXPECT_EQ(stats.total(), 7u);
  EXPECT_EQ(stats.get(report::entry_ok), 1u);
  EXPECT_EQ(stats.get(report::entry_virus), 5u);
  EXPECT_EQ(stats.get(report::entry_virus_infected), 1u);
  EXPECT_EQ(stats.type_counts.at(report::entry_type_t(211)), 4u);
  EXPECT_EQ(stats.virus_counts.at(report::entry_virus_type_t(-3)), 6u);
  const report::report_stats_t again = read<report::report_stats_t>(write(stats));
  EXPECT_EQ(again.type_counts, stats.type_counts);
  EXPECT_EQ(again.virus_counts, stats.virus_counts);
  EXPECT_EQ(again.named_counts, stats.named_counts);
}

}  // namespace
