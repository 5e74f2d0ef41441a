#include "report_parser/entry_type.h"
#include "report_parser/report_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace report;

namespace {

entry_t entry_of(const std::string& path, entry_info_t info, unsigned level = 0) {
  entry_t e;
  e.level = level;
  e.path = path;
  e.info = info;
  return e;
}

}  // namespace

TEST(ArchiveFindIf, LeafTestsOnlyItself) {
  archive_t leaf(entry_of("/a", entry_info_t(entry_ok)), nullptr);
  EXPECT_TRUE(leaf.find_if(find_entry_type(entry_ok)));
  EXPECT_FALSE(leaf.find_if(find_entry_type(entry_virus)));
}

TEST(ArchiveFindIf, FindsMatchInGrandchild) {
  archive_t root(entry_of("/a.zip", entry_info_t(entry_archive)), nullptr);
  root.items.push_back(archive_t(entry_of("b.zip", entry_info_t(entry_archive), 1), &root));
  archive_t& child = root.items.back();
  child.items.push_back(archive_t(entry_of("c", entry_info_t(entry_virus, entry_virus_joke), 2), &child));
  EXPECT_TRUE(root.find_if(find_entry_type(entry_virus)));
  EXPECT_FALSE(root.find_if(find_entry_type(entry_error)));
}

TEST(ArchiveCopy, CopiesTheWholeSubtree) {
  archive_t root(entry_of("/a.zip", entry_info_t(entry_archive)), nullptr);
  root.items.push_back(archive_t(entry_of("b", entry_info_t(entry_ok), 1), &root));
  root.items.back().items.push_back(
      archive_t(entry_of("c", entry_info_t(entry_virus, entry_virus_infected), 2), nullptr));
  archive_t copy = root;
  root.items.clear();  // the copy owns its own nodes
  ASSERT_EQ(copy.items.size(), 1u);
  ASSERT_EQ(copy.items.front().items.size(), 1u);
  EXPECT_EQ(copy.items.front().items.front().entry.path, "c");
}

// A merged entry takes the type of its last line, so it no longer counts as a threat.
TEST(FindEntryType, MergedInfectedAndCuredIsNoVirus) {
  std::vector<entry_t> entries;
  parse_report(entries, "/home/u/f infected with EICAR\n/home/u/f - cured!\n");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(std::find_if(entries.begin(), entries.end(), find_entry_type(entry_virus)), entries.end());
  EXPECT_NE(std::find_if(entries.begin(), entries.end(), find_entry_type(entry_action)), entries.end());
}

TEST(InvalidLine, CarriesTheLine) {
  invalid_line const e("garbage");
  EXPECT_EQ(e.line(), "garbage");
  EXPECT_NE(std::string(e.what()).find("garbage"), std::string::npos);
}

// The words are stored in result and quarantine records and name the action settings:
// a kind mapped to a neighbour's word would apply the wrong action and count a record
// under the wrong class.
TEST(VirusTypeWord, EachKindHasItsOwnWordBothWays) {
  struct row_t {
    entry_virus_type_t kind;
    const char* word;
  } const rows[] = {
      {entry_virus_infected, "infected"},     {entry_virus_modification, "modifications"},
      {entry_virus_suspicious, "suspicious"}, {entry_virus_adware, "adware"},
      {entry_virus_dialer, "dialers"},        {entry_virus_joke, "jokes"},
      {entry_virus_riskware, "riskware"},     {entry_virus_hacktool, "hacktools"},
  };
  for (const row_t& row : rows) {
    SCOPED_TRACE(row.word);
    EXPECT_STREQ(virus_type_word(row.kind), row.word);
    EXPECT_EQ(virus_type_of_word(row.word), row.kind);
  }
}

TEST(VirusTypeWord, NoKindHasNoWord) {
  EXPECT_STREQ(virus_type_word(entry_virus_unknown), "");
  // A number read back from a stored record that names no kind.
  EXPECT_STREQ(virus_type_word(static_cast<entry_virus_type_t>(9)), "");
  EXPECT_STREQ(virus_type_word(static_cast<entry_virus_type_t>(-1)), "");
  for (const char* word : {"", "Infected", "infected ", "incurable", "threat"}) {
    SCOPED_TRACE(word);
    EXPECT_EQ(virus_type_of_word(word), entry_virus_unknown);
  }
}
