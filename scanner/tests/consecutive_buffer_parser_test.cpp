#include "scanner/consecutive_buffer_parser.h"

#include "results/file_result.h"
#include "scanner/tests/fake_pages.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

using zu::consecutive_buffer_parser_t;

namespace {

struct parser_fixture_t {
  parser_fixture_t()
      : parser([this](const zu::file_result_t& r, const std::vector<report::entry_t>&) { results.push_back(r); },
               [this] { return active; }, *guard.pages) {
    parser.finished_signal.connect([this] {
      ++finished;
      active = false;  // as the front-end does at a batch end
    });
  }
  scanner_test::fresh_pages_t guard;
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
      {"ThreatAndErrorKeepsThreat", present + " infected with V\n>" + present + "/x - read error!\n\n", "", "infected"},
      // A vanished file is "not found" even when it held a threat.
      {"GoneThreat", gone + " infected with V\n\n", "not found", "infected"},
      {"ErrorWithoutThreat", present + " - read error!\n\n", "contains an error", ""},
      {"GoneFile", gone + " - Ok\n\n", "not found", ""},
      {"GoneButSkipped", gone + " - skipped\n\n", "", ""},
      {"WriteError", present + " infected with V\n>" + present + " - write error!\n\n", "write error", "infected"},
      {"Incurable", present + " contains a dialer program\n>" + present + " - incurable\n\n", "", "dialers"},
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

// What follows a batch end is the next batch's output: an object reported there is
// never dropped with the end of the scan.
TEST(ConsecutiveBufferParser, ScanEndKeepsTheUnfinishedTail) {
  parser_fixture_t f;
  f.parser("/a - Ok\n\n/b - Ok\n");
  EXPECT_EQ(f.finished, 1);
  f.parser("/c - Ok\n");
  ASSERT_EQ(f.results.size(), 2u);
  EXPECT_EQ(f.results[1].path, "/b");
}

namespace {

struct expected_result_t {
  std::string path;
  bool infected;
  const char* virus_type;
  const char* action;
};

struct grammar_row_t {
  const char* name;
  std::string output;
  std::vector<expected_result_t> results;
  std::vector<std::string> journal_errors;
  bool first_in_batch = false;  // fed alone instead of after the filler lines
};

}  // namespace

// Report lines that once hid a threat or lost an object, and the results they must give,
// whatever the pieces the output arrives in. Each row's lines follow enough clean lines
// that a 4095-byte piece ends inside them.
TEST(ConsecutiveBufferParser, GrammarRowsGiveTheirResultsInAnyPieces) {
  zu_test::temp_dir_t dir;
  std::string const d = dir.path();
  for (const char* name : {"evil - Ok.exe", "a infected with X", "b", "c", "arc.zip"})
    std::ofstream(d + "/" + name) << "x";
  const grammar_row_t rows[] = {
      // The last verdict decides; a verdict text inside the name is part of the name.
      {"ThreatAfterOkInName",
       d + "/evil - Ok.exe infected with Test.Virus.A\n\n",
       {{d + "/evil - Ok.exe", true, "infected", ""}},
       {}},
      {"CleanNameHoldingThreatText",
       d + "/a infected with X - Ok\n\n",
       {{d + "/a infected with X", false, "", ""}},
       {}},
      // The incurable line of an infected member leaves a pending threat, not an error.
      {"IncurableMemberStaysAThreat",
       d + "/arc.zip - archive\n>" + d + "/arc.zip/x.exe infected with V\n>" + d + "/arc.zip/x.exe - incurable\n\n",
       {{d + "/arc.zip", true, "infected", ""}},
       {}},
      // A top-level object on two consecutive lines is one result: cured, not pending.
      {"CuredOnTheNextLine",
       d + "/b infected with T\n" + d + "/b - cured!\n\n",
       {{d + "/b", true, "infected", "cured"}},
       {}},
      {"NextObjectStillCuts",
       d + "/b infected with T\n" + d + "/c - Ok\n\n",
       {{d + "/b", true, "infected", ""}, {d + "/c", false, "", ""}},
       {}},
      // A line the grammar cannot read is an error for the object it names.
      {"UnreadableLineIsAnError", d + "/b - scanning timed out\n\n", {{d + "/b", false, "", "contains an error"}}, {}},
      {"UnreadableMemberMarksTheRecord",
       d + "/arc.zip - archive\n>" + d + "/arc.zip/y ???\n\n",
       {{d + "/arc.zip", false, "", "contains an error"}},
       {}},
      // ... and, naming none at the start of a record, an error in the journal.
      {"UnreadableLineWithoutName",
       "> - unknown state\n\n",
       {},
       {"Error: unreadable scanner report line: > - unknown state"},
       true},
      // A nameless line opening a record must not take the lines after it down with it.
      {"NamelessMemberLineKeepsTheNextThreat",
       ">> - Ok\n>" + d + "/arc.zip/x.exe infected with V\n\n",
       {{d + "/arc.zip/x.exe", true, "infected", ""}},
       {"Error: unreadable scanner report line: >> - Ok"},
       true},
      {"SeveralNamelessLinesEachJournaledOnce",
       ">> - Ok\n> - unknown state\n>> - Ok\n>" + d + "/arc.zip/x.exe infected with V\n\n",
       {{d + "/arc.zip/x.exe", true, "infected", ""}},
       {"Error: unreadable scanner report line: >> - Ok", "Error: unreadable scanner report line: > - unknown state",
        "Error: unreadable scanner report line: >> - Ok"},
       true},
      // A progress note alone on its line does not end the batch.
      {"ProgressNoteKeepsTheBatch",
       d + "/b - Ok\n[50%]\n" + d + "/c - Ok\n\n",
       {{d + "/b", false, "", ""}, {d + "/c", false, "", ""}},
       {}},
  };
  // Clean lines of distinct names, all of one length.
  auto filler_line = [&d](std::size_t i) {
    std::string number = std::to_string(10000 + i);
    return d + "/fill-" + number + " - Ok\n";
  };
  std::size_t const filler_count = (4095 - 10) / filler_line(0).size();
  std::string filler;
  for (std::size_t i = 0; i < filler_count; ++i) filler += filler_line(i);

  for (const grammar_row_t& row : rows) {
    for (std::size_t piece : {std::size_t(0), std::size_t(1), std::size_t(7), std::size_t(4095)}) {
      SCOPED_TRACE(std::string(row.name) + " in pieces of " + std::to_string(piece));
      std::size_t const fillers = row.first_in_batch ? 0 : filler_count;
      std::string const output = (row.first_in_batch ? std::string() : filler) + row.output;
      parser_fixture_t f;
      std::size_t results_at_batch_end = 0;
      f.parser.finished_signal.connect([&] { results_at_batch_end = f.results.size(); });
      if (piece == 0)
        f.parser(output);
      else
        for (std::size_t at = 0; at < output.size(); at += piece) f.parser(output.substr(at, piece));

      ASSERT_EQ(f.results.size(), fillers + row.results.size());
      for (std::size_t i = 0; i < row.results.size(); ++i) {
        const zu::file_result_t& got = f.results[fillers + i];
        const expected_result_t& want = row.results[i];
        EXPECT_EQ(got.path, want.path);
        EXPECT_EQ(got.infected, want.infected);
        EXPECT_EQ(got.virus_type, want.virus_type);
        EXPECT_EQ(got.action, want.action);
      }
      // One batch, ended only by its final empty line.
      EXPECT_EQ(f.finished, 1);
      EXPECT_EQ(results_at_batch_end, f.results.size());
      std::vector<std::string> errors;
      for (const scanner_test::fake_pages_t::journal_entry_t& e : f.guard.pages->journal)
        if (e.kind == zu::notify::errors) errors.push_back(e.text);
      EXPECT_EQ(errors, row.journal_errors);
    }
  }
}

// Paths added to a running scan come as a second batch right behind the first; whatever
// of it has arrived when the first batch ends must not be dropped, in whatever pieces
// the pipe delivers it.
TEST(ConsecutiveBufferParser, SecondBatchBehindTheFirstIsKept) {
  std::string const output = "/a - Ok\n\n/b infected with V\n\n";
  for (std::size_t cut = 1; cut < output.size(); ++cut) {
    SCOPED_TRACE(cut);
    parser_fixture_t f;
    f.parser(output.substr(0, cut));
    f.parser(output.substr(cut));
    ASSERT_EQ(f.results.size(), 2u);
    EXPECT_EQ(f.results[1].path, "/b");
    EXPECT_TRUE(f.results[1].infected);
    EXPECT_EQ(f.finished, 1);
  }
}
