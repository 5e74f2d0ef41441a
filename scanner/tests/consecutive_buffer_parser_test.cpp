#include "scanner/consecutive_buffer_parser.h"

#include "common/tests/temp_dir.h"
#include "results/file_result.h"
#include "scanner/tests/fake_pages.h"

#include <gtest/gtest.h>

#include <fstream>

using zu::consecutive_buffer_parser_t;

namespace {

struct parser_fixture_t {
  parser_fixture_t()
      : parser([this](const zu::file_result_t& r, const std::vector<report::entry_t>&) {
                 results.push_back(r);
               },
               [this] { return active; }) {
    parser.finished_signal.connect([this] {
      ++finished;
      active = false;  // as the front-end does at a batch end
    });
  }
  scanner_test::pages_guard_t guard;
  bool active = true;
  int finished = 0;
  std::vector<zu::file_result_t> results;
  consecutive_buffer_parser_t parser;
};

}  // namespace

TEST(ConsecutiveBufferParser, SplitChunksGiveTheSameResults) {
  // A top-level line starts a record of its own: the cure line is a member line here.
  std::string const output = "banner\n/a - Ok\n/b infected with V\n>/b - cured!\n\n";
  parser_fixture_t whole;
  whole.parser(output);
  parser_fixture_t split;
  for (char c : output) split.parser(std::string(1, c));
  ASSERT_EQ(whole.results.size(), 2u);
  ASSERT_EQ(split.results.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(split.results[i].path, whole.results[i].path);
    EXPECT_EQ(split.results[i].report, whole.results[i].report);
  }
  EXPECT_EQ(whole.results[1].action, "cured");
  EXPECT_EQ(whole.results[1].virus_type, "infected");
  EXPECT_TRUE(whole.results[1].infected);
  EXPECT_EQ(whole.results[1].event_src, zu::file_result_t::event_src_scanner);
  EXPECT_EQ(whole.results[1].program, "ravlo-zu");
  EXPECT_EQ(whole.finished, 1);
  EXPECT_EQ(split.finished, 1);
}

TEST(ConsecutiveBufferParser, StatusShowsPathOfACompleteLine) {
  parser_fixture_t f;
  f.parser("[12:00]/home/u/file - Ok\n");
  EXPECT_EQ(f.guard.pages->status, "/home/u/file");
  EXPECT_TRUE(f.results.empty());
}

TEST(ConsecutiveBufferParser, ActionWordsByTable) {
  zu_test::temp_dir_t dir;
  std::string const present = dir / "present";
  std::ofstream(present) << "12345";
  std::string const gone = dir / "gone";
  struct row_t {
    const char* name;
    std::string record;
    const char* action;
    const char* virus_type;
  };
  const row_t rows[] = {
      {"ThreatAndErrorKeepsThreat",
       present + " infected with V\n>" + present + "/x - read error!\n\n", "", "infected"},
      // A vanished file is "not found" even when it held a threat.
      {"GoneThreat", gone + " infected with V\n\n", "not found", "infected"},
      {"ErrorWithoutThreat", present + " - read error!\n\n", "contains an error", ""},
      {"GoneFile", gone + " - Ok\n\n", "not found", ""},
      {"GoneButSkipped", gone + " - skipped\n\n", "", ""},
      {"WriteError", present + " infected with V\n>" + present + " - write error!\n\n",
       "write error", "infected"},
      {"Incurable", present + " contains a dialer program\n>" + present + " - incurable\n\n", "",
       "dialers"},
  };
  for (const row_t& row : rows) {
    SCOPED_TRACE(row.name);
    parser_fixture_t f;
    f.parser(row.record);
    ASSERT_EQ(f.results.size(), 1u);
    EXPECT_EQ(f.results[0].action, row.action);
    EXPECT_EQ(f.results[0].virus_type, row.virus_type);
  }
  parser_fixture_t sized;
  sized.parser(present + " - Ok\n\n");
  EXPECT_EQ(sized.results.at(0).size, 5u);
}

TEST(ConsecutiveBufferParser, ClosingTextEndsTheScanWithoutResult) {
  parser_fixture_t f;
  f.parser("\n\n");
  EXPECT_EQ(f.finished, 1);
  EXPECT_TRUE(f.results.empty());
}

TEST(ConsecutiveBufferParser, BatchEndWithoutScanKeepsTheBuffer) {
  parser_fixture_t f;
  f.active = false;
  f.parser("/a - Ok\n\n/b - O");
  EXPECT_EQ(f.finished, 0);
  f.parser("k\n\n");
  ASSERT_EQ(f.results.size(), 2u);
  EXPECT_EQ(f.results[1].path, "/b");
}

TEST(ConsecutiveBufferParser, TwoBatchEndsFireOnce) {
  parser_fixture_t f;
  f.parser("/a - Ok\n\n/b - Ok\n\n");
  EXPECT_EQ(f.finished, 1);
  ASSERT_EQ(f.results.size(), 2u);  // records already cut are still reported
}

TEST(ConsecutiveBufferParser, ScanEndDropsTheUnfinishedTail) {
  parser_fixture_t f;
  f.parser("/a - Ok\n\n/b - Ok\n");
  EXPECT_EQ(f.finished, 1);
  f.parser("/c - Ok\n");
  ASSERT_EQ(f.results.size(), 1u);
}
