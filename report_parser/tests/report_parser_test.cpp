/*
 * Tests for reading scanner output: the pattern table's shape, how parse_line classifies one line,
 * how divider_t and its whole_lines_t turn raw output pieces into records, and how parse_report
 * and fill_archive turn a record into entries and then into an archive_t tree. The path the data
 * takes is raw output, then divider_t, then the record strings, then parse_report, then the
 * entries, then fill_archive. Several tests feed the same text in pieces of different sizes to
 * check that splitting never changes the result.
 */
#include "report_parser/report_parser.h"

#include "common/tests/log_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace report;

namespace {

// Builds a fresh vector on each call, so entries never pile up from an earlier record when
// parse_report appends to its output.
std::vector<entry_t> parse(const std::string& record) {
  std::vector<entry_t> out;
  parse_report(out, record);
  return out;
}

}  // namespace

// Rows 14 and 15 must carry the same pattern text. The last row is the incurable one: its pattern
// and action_text match, and its type is an error.
TEST(PatternTable, HasEveryRowInOrder) {
  const std::vector<pattern_t>& table = pattern_table();
  ASSERT_EQ(table.size(), 42u);
  EXPECT_EQ(table.front().pattern, " - Ok");
  EXPECT_EQ(table[14].pattern, table[15].pattern);
  EXPECT_EQ(table.back().pattern, " - incurable");
  EXPECT_EQ(table.back().action_text, " - incurable");
  EXPECT_EQ(table.back().info.type, entry_error);
  for (const pattern_t& row : table) {
    SCOPED_TRACE(row.pattern);
    // The stored length must equal the pattern's size. Editing a pattern without updating its
    // length fails here.
    EXPECT_EQ(row.length, row.pattern.size());
    EXPECT_EQ(row.pattern[0], ' ');
  }
}

// One expected entry per line. Verdict rows fill message and leave action_text empty, and action
// rows do the reverse. rest holds the text after the pattern, such as the virus name "EICAR" or
// the error code "13". level is the count of leading '>' characters.
struct line_case {
  const char* name;
  const char* line;
  unsigned level;
  const char* path;
  const char* message;
  const char* action_text;
  const char* rest;
  entry_type_t type;
  int detail;  // the action or virus kind, 0 for none
};

class ParseLine : public ::testing::TestWithParam<line_case> {};

TEST_P(ParseLine, Classifies) {
  const line_case& c = GetParam();
  entry_t const e = parse_line(c.line);
  EXPECT_EQ(e.level, c.level);
  EXPECT_EQ(e.path, c.path);
  EXPECT_EQ(e.message, c.message);
  EXPECT_EQ(e.action_text, c.action_text);
  EXPECT_EQ(e.rest, c.rest);
  EXPECT_EQ(e.info.type, c.type);
  // For action rows the detail is checked against the action kind, and for all other rows against
  // the virus kind. Rows that are neither action nor virus therefore expect a virus kind of 0.
  EXPECT_EQ(c.type == entry_action ? int(e.info.action) : int(e.info.virus), c.detail);
}

// Each case's name becomes the gtest name through the lambda, so names must be unique identifiers.
// Example: ">>/a/b - eradicated!" gives level 2, path "/a/b" and the action deleted.
INSTANTIATE_TEST_SUITE_P(
    Rows, ParseLine,
    ::testing::Values(
        line_case{"Infected", "/home/u/f infected with EICAR", 0, "/home/u/f", " infected with ", "", "EICAR",
                  entry_virus, entry_virus_infected},
        line_case{"MemberOk", ">/home/u/a.zip/x - Ok", 1, "/home/u/a.zip/x", " - Ok", "", "", entry_ok, 0},
        line_case{"Cured", "/home/u/f - cured!", 0, "/home/u/f", "", " - cured!", "", entry_action, entry_action_cured},
        // The earlier, longer rows win over the texts they contain.
        line_case{"ProbablyInfectedIsSuspicious", "/f probably infected with X", 0, "/f", " probably infected with ",
                  "", "X", entry_virus, entry_virus_suspicious},
        line_case{"Modification", "/f infected with modification of X", 0, "/f", " infected with modification of ", "",
                  "X", entry_virus, entry_virus_modification},
        line_case{"AbortedPermissionIsSkipped", "/f - scanning of this object is aborted (Permission denied)", 0, "/f",
                  " - scanning of this object is aborted (Permission denied)", "", "", entry_skipped, 0},
        line_case{"AbortedIsError", "/f - scanning of this object is aborted", 0, "/f",
                  " - scanning of this object is aborted", "", "", entry_error, 0},
        // The verdict is the last pattern in the line: verdict texts before it belong to
        // the name.
        line_case{"OkInsideNameIsName", "/d - Ok/x infected with V", 0, "/d - Ok/x", " infected with ", "", "V",
                  entry_virus, entry_virus_infected},
        line_case{"ThreatTextInsideNameIsName", "/home/u/a infected with X - Ok", 0, "/home/u/a infected with X",
                  " - Ok", "", "", entry_ok, 0},
        line_case{"ProbablyAfterThreatTextInName", "/a infected with b probably infected with Y", 0,
                  "/a infected with b", " probably infected with ", "", "Y", entry_virus, entry_virus_suspicious},
        line_case{"CuredAfterOkInName", ">/a - Ok - cured!", 1, "/a - Ok", "", " - cured!", "", entry_action,
                  entry_action_cured},
        line_case{"Eradicated", ">>/a/b - eradicated!", 2, "/a/b", "", " - eradicated!", "", entry_action,
                  entry_action_deleted},
        line_case{"IncurableIsErrorWithActionText", "/f - incurable", 0, "/f", "", " - incurable", "", entry_error, 0},
        line_case{"Hacktool", "/f contains an intrusion tool", 0, "/f", " contains an intrusion tool", "", "",
                  entry_virus, entry_virus_hacktool},
        line_case{"PackedBy", "/f packed by UPX", 0, "/f", " packed by ", "", "UPX", entry_archive, 0},
        line_case{"OpenErrorDetail", "/f - cannot open file with error: 13", 0, "/f",
                  " - cannot open file with error: ", "", "13", entry_error, 0}),
    [](const ::testing::TestParamInfo<line_case>& i) { return std::string(i.param.name); });

// When no pattern matches, parse_line throws invalid_line carrying the whole input line. FAIL runs
// only if nothing was thrown.
TEST(ParseLineInvalid, ThrowsWithTheLine) {
  try {
    parse_line("/home/u/f something else");
    FAIL() << "no exception";
  } catch (const invalid_line& e) {
    EXPECT_EQ(e.line(), "/home/u/f something else");
  }
}

// Traced: "Scanner banner" is dropped, "[12:00:01]/a - Ok" loses its bracketed prefix, and
// "[12:00:02] /b - Ok" is dropped because a blank follows the bracket. The member line and the
// final empty line pass through unchanged.
TEST(WholeLines, KeepsOnlyReportLines) {
  divider_t::whole_lines_t lines;
  EXPECT_EQ(lines.input("Scanner banner\n[12:00:01]/a - Ok\n[12:00:02] /b - Ok\n"
                        ">/a/x - Ok\n\n"),
            "/a - Ok\n>/a/x - Ok\n\n");
}

// A progress note alone on its line is not the empty line that ends a batch.
TEST(WholeLines, DropsALineOfOnlyANote) {
  // Both "[50%]" and "[]" vanish instead of becoming empty lines. The divider therefore still
  // holds the archive record, because no empty line closed it.
  divider_t::whole_lines_t lines;
  EXPECT_EQ(lines.input("/a - Ok\n[50%]\n[]\n/b - Ok\n"), "/a - Ok\n/b - Ok\n");
  divider_t divider;
  EXPECT_TRUE(divider.input("/a.zip - archive\n[progress 10%]\n>/a.zip/x - Ok\n").empty());
}

// A piece without a newline is held back. Here "/a - O" waits, then "k\n/b" completes it and holds
// "/b" until the next piece ends it.
TEST(WholeLines, HoldsAnUnfinishedLine) {
  divider_t::whole_lines_t lines;
  EXPECT_EQ(lines.input("/a - O"), "");
  EXPECT_EQ(lines.input("k\n/b"), "/a - Ok\n");
  EXPECT_EQ(lines.input(" - Ok\n"), "/b - Ok\n");
}

// Lines completed across pieces come out as whole as those inside one piece.
TEST(WholeLines, PiecesDoNotChangeTheLines) {
  std::string const output = "banner\n[1]/a - Ok\n>/a/x - Ok\n[50%]\n/b infected with V\n\nsummary\n";
  std::string const expected = "/a - Ok\n>/a/x - Ok\n/b infected with V\n\n";
  // A step of 4095 is longer than the output, so it feeds everything as one piece. Step 1
  // completes every line across pieces.
  for (std::size_t step : {std::size_t(1), std::size_t(2), std::size_t(7), std::size_t(4095)}) {
    SCOPED_TRACE(step);
    divider_t::whole_lines_t lines;
    std::string got;
    for (std::size_t at = 0; at < output.size(); at += step) got += lines.input(output.substr(at, step));
    EXPECT_EQ(got, expected);
  }
}

// A complete line is still not a record, since a following line may belong to it. Only the empty
// line closes the record, and the record keeps that empty line, giving the "\n\n" ending.
TEST(Divider, LineSplitOverThreeChunks) {
  divider_t divider;
  std::string const line = "/home/u/f - Ok";
  EXPECT_TRUE(divider.input(line.substr(0, line.size() - 2)).empty());
  EXPECT_TRUE(divider.input(line.substr(line.size() - 2) + "\n").empty());
  std::vector<std::string> const records = divider.input("\n");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0], line + "\n\n");
}

// "/b - Ok" is held until "/c" arrives, because the next line could still be a member or the same
// object.
TEST(Divider, NextTopLevelLineCutsTheRecord) {
  divider_t divider;
  std::vector<std::string> records = divider.input("/a - Ok\n/b - Ok\n");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0], "/a - Ok\n");
  records = divider.input("/c - Ok\n");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0], "/b - Ok\n");
}

// The boundary "\n/" may be split between two chunks.
TEST(Divider, FindsBoundaryAcrossChunks) {
  // The first piece ends on the newline and the next piece starts with '/', so the boundary is
  // seen only when the second piece arrives.
  divider_t divider;
  EXPECT_TRUE(divider.input("/a - Ok\n").empty());
  std::vector<std::string> const records = divider.input("/b - Ok\n");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0], "/a - Ok\n");
}

// The first input is emitted as "/a - Ok\n\n". A further empty line then forms a record of its
// own, and parse_report gives it no entries.
TEST(Divider, LoneEmptyLineIsARecordOfItsOwn) {
  divider_t divider;
  std::vector<std::string> records = divider.input("/a - Ok\n\n");
  ASSERT_EQ(records.size(), 1u);
  records = divider.input("\n");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0], "\n");
  EXPECT_TRUE(parse(records[0]).empty());
}

// Lines starting with '>' stay in the record of the top-level line before them, up to the empty
// line.
TEST(Divider, MembersStayWithTheirObject) {
  divider_t divider;
  std::vector<std::string> const records =
      divider.input("/a.zip - archive\n>/a.zip/x - Ok\n>/a.zip/y infected with V\n\n");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0], "/a.zip - archive\n>/a.zip/x - Ok\n>/a.zip/y infected with V\n\n");
}

// A top-level object the scanner reports on two consecutive lines stays one record; any
// other top-level line starts a new one.
TEST(Divider, SameObjectOnTheNextLineStaysInTheRecord) {
  struct row_t {
    const char* name;
    const char* output;
    std::vector<std::string> records;
  } const rows[] = {
      {"CuredNextLine", "/f infected with V\n/f - cured!\n/g - Ok\n", {"/f infected with V\n/f - cured!\n"}},
      {"IncurableNextLine", "/f infected with V\n/f - incurable\n\n", {"/f infected with V\n/f - incurable\n\n"}},
      {"NameWithBlanks",
       "/d/my file infected with V\n/d/my file - deleted!\n\n",
       {"/d/my file infected with V\n/d/my file - deleted!\n\n"}},
      {"LongerName", "/f infected with V\n/f x - Ok\n\n", {"/f infected with V\n", "/f x - Ok\n\n"}},
      {"ShorterName", "/f x infected with V\n/f - Ok\n\n", {"/f x infected with V\n", "/f - Ok\n\n"}},
      // After a member line a top-level line starts a record even for the same name.
      {"AfterMember", "/a - archive\n>/a/x - Ok\n/a - cured!\n\n", {"/a - archive\n>/a/x - Ok\n", "/a - cured!\n\n"}},
      {"UnreadableNext", "/f infected with V\n/f ???\n\n", {"/f infected with V\n", "/f ???\n\n"}},
  };
  for (const row_t& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row is fed in pieces of 1, 7 and 4095 characters, and the records from every call are
    // concatenated in order.
    for (std::size_t step : {std::size_t(1), std::size_t(7), std::size_t(4095)}) {
      SCOPED_TRACE(step);
      divider_t divider;
      std::string const output = row.output;
      std::vector<std::string> got;
      for (std::size_t at = 0; at < output.size(); at += step) {
        std::vector<std::string> part = divider.input(output.substr(at, step));
        got.insert(got.end(), part.begin(), part.end());
      }
      EXPECT_EQ(got, row.records);
    }
  }
}

// Cutting must not depend on how the output was split into chunks.
TEST(Divider, ChunkingDoesNotChangeRecords) {
  // The expected records come from one divider fed the whole output at once. Pieces of 1 to 8
  // characters must reproduce them.
  std::string const output =
      "banner\n/a - Ok\n/b.zip - archive\n>/b.zip/c infected with V\n/d - read error!\n\n"
      "/e - Ok\n\n";
  divider_t whole;
  std::vector<std::string> const expected = whole.input(output);
  for (std::size_t step = 1; step < 9; ++step) {
    SCOPED_TRACE(step);
    divider_t divider;
    std::vector<std::string> got;
    for (std::size_t at = 0; at < output.size(); at += step) {
      std::vector<std::string> part = divider.input(output.substr(at, step));
      got.insert(got.end(), part.begin(), part.end());
    }
    EXPECT_EQ(got, expected);
  }
}

// fill_archive puts the first entry into root itself, so the root's path is "/a.zip". The level-1
// member becomes its single item.
TEST(ParseReport, ThreatWithCleanMemberBuildsTree) {
  std::vector<entry_t> const entries = parse("/a.zip infected with V\n>/a.zip/x - Ok\n\n");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].info.type, entry_virus);
  EXPECT_EQ(entries[0].level, 0u);
  EXPECT_EQ(entries[1].info.type, entry_ok);
  EXPECT_EQ(entries[1].level, 1u);
  archive_t root;
  fill_archive(root, entries);
  EXPECT_EQ(root.entry.path, "/a.zip");
  ASSERT_EQ(root.items.size(), 1u);
  EXPECT_EQ(root.items.front().entry.path, "/a.zip/x");
}

// The two lines for /f become one entry. message and rest come from the verdict line and
// action_text from the action line. The type becomes entry_action while the virus kind is kept.
TEST(ParseReport, MergesLinesOfOneObject) {
  std::vector<entry_t> const entries = parse("/f infected with V\n/f - cured!\n");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].message, " infected with ");
  EXPECT_EQ(entries[0].action_text, " - cured!");
  EXPECT_EQ(entries[0].rest, "V");
  EXPECT_EQ(entries[0].info.type, entry_action);
  EXPECT_EQ(entries[0].info.action, entry_action_cured);
  EXPECT_EQ(entries[0].info.virus, entry_virus_infected);
}

// Everything after the first empty line is ignored, so "/b - Ok" yields no entry.
TEST(ParseReport, StopsAtTheFirstEmptyLine) { EXPECT_EQ(parse("/a - Ok\n\n/b - Ok\n").size(), 1u); }

// A line no pattern reads is reported and becomes an error entry for the name it holds:
// the object the scanner named is never dropped.
TEST(ParseReport, UnreadableLinesBecomeErrorEntries) {
  // The name is the text before the last " - ", for example "/a - b - c/d", and the rest is from
  // that dash onward. A line with no dash is all name. The leading '>' characters still set the
  // level, so ">> - odd" has level 2 and an empty name.
  struct row_t {
    const char* name;
    const char* line;
    unsigned level;
    const char* path;
    const char* rest;
  } const rows[] = {
      {"NameBeforeLastDash", ">/a/x - timed out", 1, "/a/x", " - timed out"},
      {"NameWithDashes", "/a - b - c/d - state unknown", 0, "/a - b - c/d", " - state unknown"},
      {"WholeLineWithoutDash", "/a/x !?!", 0, "/a/x !?!", ""},
      {"NoName", ">> - odd", 2, "", " - odd"},
  };
  for (const row_t& row : rows) {
    SCOPED_TRACE(row.name);
    // Captures log messages at alert level. Exactly one complaint must be taken for each
    // unreadable line.
    zu_test::log_capture_t log(zu::level_alert);
    // The unreadable line sits between an archive line and a member, so it lands at entries[1].
    // entries[2] checks that parsing carries on after it.
    std::vector<entry_t> const entries = parse("/a - archive\n" + std::string(row.line) + "\n>/a/y - Ok\n");
    EXPECT_EQ(log.taken().size(), 1u);
    EXPECT_EQ(log.count("report_parser/report_parser:283:invalid line:'" + std::string(row.line) + "'"), 1u);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].level, row.level);
    EXPECT_EQ(entries[1].path, row.path);
    EXPECT_EQ(entries[1].rest, row.rest);
    EXPECT_EQ(entries[1].message, "");
    EXPECT_EQ(entries[1].info.type, entry_error);
    EXPECT_EQ(entries[2].path, "/a/y");
  }
}

// The complaint about an unreadable line goes through the panel's log: with the log
// silenced, as the fuzz targets silence it, nothing reaches standard error.
TEST(ParseReport, UnreadableLineIsSilentWithTheLogSilenced) {
  // The log is silenced and standard error is captured. The two unreadable lines must still give
  // two entries while writing nothing to standard error.
  zu_test::log_capture_t quiet(zu::level_quiet);
  testing::internal::CaptureStderr();
  EXPECT_EQ(parse("/a/x !?!\n/a/y - timed out\n").size(), 2u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// An error reported on a threat must not turn it into a mere error: the threat stays.
TEST(ParseReport, IncurableLineKeepsTheThreat) {
  // The incurable line for x merges into the threat's entry. The type stays entry_virus and the
  // action stays unknown, even though the table row for incurable alone is an error.
  std::vector<entry_t> const entries = parse("/a.zip - archive\n>/a.zip/x infected with V\n>/a.zip/x - incurable\n\n");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].info.type, entry_virus);
  EXPECT_EQ(entries[1].info.virus, entry_virus_infected);
  EXPECT_EQ(entries[1].info.action, entry_action_unknown);
  EXPECT_EQ(entries[1].message, " infected with ");
  EXPECT_EQ(entries[1].action_text, " - incurable");
  EXPECT_EQ(entries[1].rest, "V");
  archive_t root;
  fill_archive(root, entries);
  EXPECT_TRUE(root.find_if(find_entry_type(entry_virus)));
  // A cure still neutralises it.
  EXPECT_EQ(parse("/f infected with V\n/f - cured!\n")[0].info.type, entry_action);
}

// Control bytes and a missing final newline are no reason to fail.
TEST(ParseReport, OddBytesNeverCrash) {
  // The name holds an embedded NUL, so the length is taken from sizeof minus the terminator. The
  // second line has no final newline and control bytes after the pattern, and it must still yield
  // an entry.
  static const char raw[] = "/a\0b - Ok\n>\xff\xfe infected with \x01";
  std::string const record(raw, sizeof raw - 1);
  std::vector<entry_t> const entries = parse(record);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].path, std::string("/a\0b", 4));
}

struct tree_case {
  const char* name;
  std::vector<unsigned> levels;
  // For each entry after the first: the index of its parent's entry.
  std::vector<int> parents;
};

TEST(FillArchive, HangsEntriesByLevel) {
  // In BackUp, the last level-1 entry hangs under entry 0, the nearest earlier entry with a lower
  // level. In BackBelowRoot, a later level-0 entry also hangs under root.
  const tree_case cases[] = {
      {"Flat", {0, 1, 1}, {0, 0}},
      // A jump of two levels hangs directly below the node before.
      {"DeepJump", {0, 1, 3}, {0, 1}},
      {"BackUp", {0, 1, 2, 1}, {0, 1, 0}},
      {"BackUpTwo", {0, 1, 2, 3, 1}, {0, 1, 2, 0}},
      // A second top-level entry becomes a child of the root.
      {"SecondTopLevel", {0, 0}, {0}},
      {"BackBelowRoot", {0, 2, 0}, {0, 0}},
  };
  for (const tree_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<entry_t> entries;
    for (std::size_t i = 0; i < c.levels.size(); ++i) {
      // Each path holds the entry's index as text, so the walk below can map tree nodes back to
      // indices.
      entry_t e;
      e.level = c.levels[i];
      e.path = std::to_string(i);
      entries.push_back(e);
    }
    archive_t root;
    fill_archive(root, entries);
    // Walk the tree and note each node's parent index.
    std::vector<int> parents(entries.size(), -1);
    // This is an iterative depth-first walk. The root holds entry 0, so its path "0" gives parent
    // index 0.
    std::vector<const archive_t*> stack{&root};
    while (!stack.empty()) {
      const archive_t* node = stack.back();
      stack.pop_back();
      for (const archive_t& child : node->items) {
        parents[std::stoul(child.entry.path)] = std::stoi(node->entry.path);
        stack.push_back(&child);
      }
    }
    // Entry 0 is the root itself and has no parent, so its slot, still -1, is left out of the
    // comparison.
    EXPECT_EQ(std::vector<int>(parents.begin() + 1, parents.end()), c.parents);
  }
}

// With no entries, fill_archive must not touch root: its path and items stay empty.
TEST(FillArchive, EmptyListLeavesRootUntouched) {
  archive_t root;
  fill_archive(root, {});
  EXPECT_TRUE(root.entry.path.empty());
  EXPECT_TRUE(root.items.empty());
}
