#include "results/result_list_reader.h"

#include "results/file_result.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using zu::file_result_t;

// Every record the reader gives, and whether it found the list damaged.
struct read_list_t {
  std::vector<file_result_t> records;
  bool damaged = false;
};

read_list_t read_list(const std::string& path) {
  zu::result_list_reader_t reader(path);
  read_list_t list;
  file_result_t record;
  while (reader.next(record)) list.records.push_back(record);
  EXPECT_TRUE(reader.done());
  EXPECT_FALSE(reader.next(record));
  list.damaged = reader.damaged();
  EXPECT_EQ(reader.failure().empty(), !list.damaged) << reader.failure();
  return list;
}

// A pending threat the scanner found and a result the file monitor moved: the two
// records before the malformed one in the fixture.
std::vector<file_result_t> fixture_records() {
  file_result_t a;
  a.path = "/a";
  a.event_src = file_result_t::event_src_scanner;
  a.report = "/a infected with EICAR\n";
  a.virus_type = "infected";
  a.infected = true;
  a.time = 1700000000;
  a.program = "ravlo-zu";
  file_result_t b;
  b.path = "/b";
  b.event_src = file_result_t::event_src_guard;
  b.virus_type = "infected";
  b.infected = true;
  b.time = 1700000100;
  b.action = "moved";
  b.time2 = 1700000200;
  return {a, b};
}

// A record that is not written as one ends the list where it stands, as the end of the
// data does: the records before it are kept and the list is not damaged, so it is
// rewritten without a copy aside. The record after it is not reached.
TEST(ResultListReader, MalformedRecordEndsTheListKeepingThoseBefore) {
  read_list_t const list = read_list(std::string(RESULTS_TEST_DATA_DIR) + "/result_list_malformed_record.txt");
  EXPECT_FALSE(list.damaged);
  std::vector<file_result_t> const expected = fixture_records();
  ASSERT_EQ(list.records.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].path);
    EXPECT_TRUE(list.records[i] == expected[i]) << list.records[i].path << " " << list.records[i].action;
  }
}

TEST(ResultListReader, FileThatIsNoListHasNoRecords) {
  struct case_t {
    const char* name;
    const char* content;  // null: no file
    bool damaged;
  } const cases[] = {
      // No list was ever written: nothing to keep aside.
      {"MissingFile", nullptr, false},
      {"EmptyFile", "", true},
      {"ForeignText", "not an archive at all\n", true},
      // A later program's list: its own preamble gives a version this one cannot read.
      {"NewerListVersion", "22 serialization::archive 18 0 1 0 0 2 /a 0 1 0  0  0 0 0  0 0  0  0\n", true},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    zu_test::temp_dir_t dir("result_list_reader_");
    std::string const path = dir / "list";
    if (c.content != nullptr) std::ofstream(path, std::ios::binary) << c.content;
    read_list_t const list = read_list(path);
    EXPECT_TRUE(list.records.empty());
    EXPECT_EQ(list.damaged, c.damaged);
  }
}

}  // namespace
