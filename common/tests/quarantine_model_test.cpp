/*
 * Checks the quarantine store on real files inside a temporary folder. to_quarantine moves a user
 * file in and make_backup copies one in; each writes the stored file beside a key = value
 * information file whose name ends in __file_info. get_file_list reads them back as records, and
 * restore, remove and remove_incomplete act on those records. store() builds a fresh model for
 * every call. The tests fix how names get numbers, how information files are read, which refusals
 * must change nothing, and that links, other users' files and names that leave their folder are
 * never followed.
 */
#include "common/quarantine_model.h"

#include "common/file_operations.h"
#include "common/tests/log_capture.h"
#include "test_support/env_guard.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <memory>
#include <functional>
#include <map>
#include <string>

namespace {

using zu::qu_file_t;
using zu::quarantine_model_t;
using zu_test::read_file;
using zu_test::temp_dir_t;

// Truncating an existing file keeps its mode. A chmod done before a later write of the same path
// therefore still holds.
void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Only the permission and special bits (07777), with links followed. A failed stat is recorded as
// a test failure, and the result is then 0.
mode_t mode_of(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Uses lstat, so a dangling link or a fifo counts as present.
bool exists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

// A sandbox with a quarantine folder and two user folders holding files of the same name.
class QuarantineModel : public ::testing::Test {
protected:
  // Two user folders let files with the same name come from different originals. The quarantine
  // folder is left for the store to make, except in tests that make it first.
  void SetUp() override {
    ASSERT_EQ(::mkdir((tmp / "a").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((tmp / "b").c_str(), 0700), 0);
  }

  std::string qdir() const { return tmp / "quarantine"; }
  // 0600 is the mode the tests expect on every stored file. The two -1 values are passed as they
  // stand.
  quarantine_model_t store() const { return quarantine_model_t(qdir(), 0600, -1, -1); }

  // Moves a fresh user file into the quarantine and gives its record.
  qu_file_t move_in(const std::string& path, const std::string& text, const std::string& state = "") {
    write_file(path, text);
    qu_file_t record(path, false);
    record.status.state = state;
    record.status.type = "infected";
    record.status.process = "ravlo-zu";
    quarantine_model_t model = store();
    // The state "temp" takes the copying path, make_backup, which leaves the user's file in place.
    // Any other state moves the file.
    if (state == "temp")
      model.make_backup(record);
    else
      model.to_quarantine(record, false);
    // The record comes back as the store filled it in, so callers can read quarantine_name from
    // it.
    return record;
  }

  temp_dir_t tmp;
};

TEST_F(QuarantineModel, MoveInWritesStoredFileAndInformationFile) {
  write_file(tmp / "a/x", "payload");
  ::chmod((tmp / "a/x").c_str(), 0644);
  qu_file_t record(tmp / "a/x", false);
  record.status.time = 1234;
  record.status.virus_list = {"EICAR", "Other"};
  record.status.ext_virus_list = {{"EICAR", "Test"}};
  record.status.process = "ravlo-zu";
  record.status.type = "infected";
  record.status.report = "line1\nline2";
  store().to_quarantine(record, false);

  // Moving deletes the user's file, and the stored copy gets 0600. The information file keeps the
  // original mode, S_IFREG | 0644.
  EXPECT_FALSE(exists(tmp / "a/x"));
  EXPECT_EQ(record.current_path, qdir() + "/x");
  EXPECT_EQ(record.status.quarantine_name, qdir() + "/x");
  EXPECT_EQ(read_file(qdir() + "/x"), "payload");
  EXPECT_EQ(mode_of(qdir() + "/x"), 0600u);
  // The exact layout: one key per line in this order, lists joined by ", ", and ext pairs written
  // as name:detail. p_uid and p_gid are written as 0 because the record leaves them unset here.
  // The report's line break is escaped as a backslash followed by n.
  std::string const expected =
      "time = 1234\n"
      "quarantine_name = " +
      qdir() +
      "/x\n"
      "original_name = " +
      (tmp / "a/x") +
      "\n"
      "mode = " +
      std::to_string(S_IFREG | 0644) +
      "\n"
      "uid = " +
      std::to_string(::getuid()) +
      "\n"
      "gid = " +
      std::to_string(::getgid()) +
      "\n"
      "virus_list = EICAR, Other\n"
      "ext_virus_list = EICAR:Test\n"
      "process = ravlo-zu\n"
      "p_uid = 0\n"
      "p_gid = 0\n"
      "type = infected\n"
      "state = \n"
      "report = line1\\nline2\n";
  EXPECT_EQ(read_file(qdir() + "/x__file_info"), expected);
}

TEST_F(QuarantineModel, CopyModeLeavesTheUserFileAlone) {
  write_file(tmp / "a/x", "payload");
  ::chmod((tmp / "a/x").c_str(), 0640);
  qu_file_t record(tmp / "a/x", false);
  store().make_backup(record);
  // make_backup leaves current_path at the user's file. RemoveDeletesOnlyInsideTheQuarantine
  // relies on this to refuse a remove of such a record.
  EXPECT_EQ(record.current_path, tmp / "a/x");
  EXPECT_EQ(read_file(tmp / "a/x"), "payload");
  EXPECT_EQ(mode_of(tmp / "a/x"), 0640u);
  EXPECT_EQ(mode_of(qdir() + "/x"), 0600u);
  // Building a record from the stored file with true loads its information file, where the state
  // marks the entry as a backup.
  qu_file_t stored(qdir() + "/x", true);
  EXPECT_EQ(stored.status.state, "temp");
}

// The stored content of every entry, by original name and state.
std::map<std::string, std::string> contents_of(const zu::qu_file_list_t& list) {
  // Keys get a " (backup)" suffix for temp entries, so a moved entry and a backup of the same
  // original both show. A second backup of one original would take the same key as the first.
  std::map<std::string, std::string> result;
  for (auto const& entry : list)
    result[entry->status.original_name + (entry->status.state == "temp" ? " (backup)" : "")] =
        read_file(entry->status.quarantine_name);
  return result;
}

TEST_F(QuarantineModel, SameNameFromAnotherFolderGetsANumberedName) {
  move_in(tmp / "a/x", "from a");
  qu_file_t second = move_in(tmp / "b/x", "from b");
  // x already holds the entry from folder a, so the original from folder b gets x(1).
  EXPECT_EQ(second.status.quarantine_name, qdir() + "/x(1)");
  // The same original again replaces its own entry, with its information file, and
  // nothing else; the new entry is made beside it before the old one goes.
  qu_file_t third = move_in(tmp / "b/x", "from b again");
  // x and x(1) are both taken while the new copy is written, so the lowest free number is 2. x(1)
  // goes only afterwards.
  EXPECT_EQ(third.status.quarantine_name, qdir() + "/x(2)");
  EXPECT_FALSE(exists(qdir() + "/x(1)"));
  EXPECT_FALSE(exists(qdir() + "/x(1)__file_info"));
  EXPECT_EQ(read_file(qdir() + "/x"), "from a");
  const std::map<std::string, std::string> expected{{tmp / "a/x", "from a"}, {tmp / "b/x", "from b again"}};
  EXPECT_EQ(contents_of(store().get_file_list()), expected);
  // and the gap it leaves is taken next, still replacing that original's entry
  qu_file_t fourth = move_in(tmp / "b/x", "from b once more");
  // x(1) is free again and is the lowest free name. The entry at x(2) of the same original is the
  // one replaced.
  EXPECT_EQ(fourth.status.quarantine_name, qdir() + "/x(1)");
  const std::map<std::string, std::string> after{{tmp / "a/x", "from a"}, {tmp / "b/x", "from b once more"}};
  EXPECT_EQ(contents_of(store().get_file_list()), after);
}

TEST_F(QuarantineModel, BackupNeverReplacesAMovedEntry) {
  move_in(tmp / "a/x", "moved");
  // The backup finds x held by a moved entry and takes x(1).
  qu_file_t backup = move_in(tmp / "a/x", "backup 1", "temp");
  EXPECT_EQ(backup.status.quarantine_name, qdir() + "/x(1)");
  // The second backup of this original replaces the first backup, never the moved entry. The list
  // therefore keeps one of each.
  move_in(tmp / "a/x", "backup 2", "temp");
  EXPECT_EQ(read_file(qdir() + "/x"), "moved");
  const std::map<std::string, std::string> expected{{tmp / "a/x", "moved"}, {tmp / "a/x (backup)", "backup 2"}};
  EXPECT_EQ(contents_of(store().get_file_list()), expected);
}

TEST_F(QuarantineModel, StoredFileWithoutInformationCountsAsAnotherEntry) {
  ASSERT_EQ(::mkdir(qdir().c_str(), 0700), 0);
  // A stored file with no information file still holds its name, so the new entry cannot take x.
  write_file(qdir() + "/x", "stray");
  qu_file_t record = move_in(tmp / "a/x", "new");
  EXPECT_EQ(record.status.quarantine_name, qdir() + "/x(1)");
  EXPECT_EQ(read_file(qdir() + "/x"), "stray");
}

TEST_F(QuarantineModel, NameEndingLikeAnInformationFileIsStoredApart) {
  qu_file_t record = move_in(tmp / "a/y__file_info", "user data");
  // Kept under its own name, the file would look like the information file of an entry y, so it
  // gets a numbered name.
  EXPECT_EQ(record.status.quarantine_name, qdir() + "/y__file_info(1)");
  // Storing y afterwards must not write its information file over the user's data.
  move_in(tmp / "a/y", "y");
  EXPECT_EQ(read_file(qdir() + "/y__file_info(1)"), "user data");
  EXPECT_EQ(store().get_file_list().size(), 2u);
}

TEST_F(QuarantineModel, NameWithLineBreakIsRefusedBeforeAnythingMoves) {
  // Written into the information file, this line break would let the name add a state = temp line.
  std::string const path = tmp / "a/x\nstate = temp";
  write_file(path, "data");
  qu_file_t record(path, false);
  // The refusal comes before anything moves, so both the user's file and current_path stay as they
  // were.
  EXPECT_THROW(store().to_quarantine(record, false), std::exception);
  EXPECT_EQ(read_file(path), "data");
  EXPECT_EQ(record.current_path, path);
}

TEST_F(QuarantineModel, LineBreaksInOtherValuesCannotSetKeys) {
  write_file(tmp / "a/x", "data");
  qu_file_t record(tmp / "a/x", false);
  // Both \n and \r must be kept from starting a new key line. The stored record still names the
  // real original and has no state.
  record.status.process = "monitor\noriginal_name = /tmp/elsewhere";
  record.status.type = "infected\rstate = temp";
  store().to_quarantine(record, false);
  qu_file_t stored(qdir() + "/x", true);
  EXPECT_EQ(stored.status.original_name, tmp / "a/x");
  EXPECT_EQ(stored.status.state, "");
}

TEST(QuarantineReport, EscapesOntoOneLineAndBack) {
  struct row {
    char const* name;
    std::string text;
  } const rows[] = {
      {"plain", "no breaks"},
      {"breaks", "a\nb\n\nc"},
      {"backslashes", "C:\\dir\\n\\\\"},
      // Written as "\\\n": a decoder looking for "\n" alone reads it back as "\\n".
      {"backslash before break", "x\\\ny"},
  };
  for (auto const& r : rows) {
    SCOPED_TRACE(r.name);
    // Each row must escape to a single line and decode to exactly the text it started with.
    // Backslashes need escaping too, or a literal backslash-n in the text would come back as a
    // break.
    std::string escaped = zu::escape_report(r.text);
    EXPECT_EQ(escaped.find('\n'), std::string::npos);
    EXPECT_EQ(zu::unescape_report(escaped), r.text);
  }
}

// Information files as another program or an older panel may have left them.
struct info_case {
  char const* name;
  std::string text;
  std::function<void(const qu_file_t&)> check;
};

// Parameterized on info_case and built on the sandbox fixture, so each row gets its own quarantine
// folder.
class InformationFile : public QuarantineModel, public ::testing::WithParamInterface<info_case> {};

// The full st_mode of the stored file, type bits included. The reader falls back to this value
// when the information file gives no usable mode.
std::uint32_t stored_mode(const qu_file_t& r) {
  struct stat info {};
  ::stat(r.current_path.c_str(), &info);
  return info.st_mode;
}

// The head shared by most rows. Its uid is the largest value 32 bits hold and must read back
// unchanged.
std::string const good_head =
    "time = 77\noriginal_name = /home/u/x\nmode = 33188\nuid = 4294967295\ngid = 5\n"
    "p_uid = 1\np_gid = 2\n";

TEST_P(InformationFile, ReadsAsDocumented) {
  ASSERT_EQ(::mkdir(qdir().c_str(), 0700), 0);
  write_file(qdir() + "/x", "data");
  write_file(qdir() + "/x__file_info", GetParam().text);
  ::testing::internal::CaptureStderr();
  qu_file_t record(qdir() + "/x", true);
  std::string errors = ::testing::internal::GetCapturedStderr();
  SCOPED_TRACE(errors);
  // quarantine_name comes from the path the record was built from, never from the text.
  EXPECT_EQ(record.status.quarantine_name, qdir() + "/x");
  GetParam().check(record);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, InformationFile,
    ::testing::Values(
        info_case{"VirusListSplitsAtBlanksAndCommas", good_head + "virus_list = A B,C;;D|E\n",
                  [](const qu_file_t& r) {
                    // Blanks, commas, semicolons and bars all split the list, and the empty piece
                    // between two semicolons is dropped.
                    EXPECT_EQ(r.status.virus_list, (std::vector<std::string>{"A", "B", "C", "D", "E"}));
                    EXPECT_EQ(r.status.uid, 4294967295u);
                    EXPECT_EQ(r.status.time, 77);
                  }},
        info_case{"ExtListItemWithoutColonHasEmptySecondPart", good_head + "ext_virus_list = a:b:c, whole\n",
                  [](const qu_file_t& r) {
                    // Each item is split at its first colon only, so a:b:c keeps b:c as detail. An
                    // item with no colon gets an empty detail.
                    std::vector<std::pair<std::string, std::string>> expected{{"a", "b:c"}, {"whole", ""}};
                    EXPECT_EQ(r.status.ext_virus_list, expected);
                  }},
        info_case{"EmptyAndEqualsOnlyValuesAreEmpty", good_head + "process =\ntype = = = \nstate =   \n",
                  [](const qu_file_t& r) {
                    // A value made only of = signs or blanks trims down to empty.
                    EXPECT_EQ(r.status.process, "");
                    EXPECT_EQ(r.status.type, "");
                    EXPECT_EQ(r.status.state, "");
                  }},
        info_case{"TrailingBlanksAndEqualsAreLost", good_head + "type = infected  ==\nreport = a b \n",
                  [](const qu_file_t& r) {
                    // Trailing blanks and = signs are cut from every value, so a value read this
                    // way can never end in either.
                    EXPECT_EQ(r.status.type, "infected");
                    EXPECT_EQ(r.status.report, "a b");
                  }},
        info_case{"LaterLineWins", good_head + "type = one\ntype = two\n",
                  [](const qu_file_t& r) { EXPECT_EQ(r.status.type, "two"); }},
        info_case{"LineWithoutSeparatorIsSkipped", good_head + "garbage\ntype = adware\n",
                  [](const qu_file_t& r) { EXPECT_EQ(r.status.type, "adware"); }},
        info_case{"MissingModeKeepsStoredFileValuesFromModeOn", "time = 5\noriginal_name = /o\ngid = 9\ntype = jokes\n",
                  [](const qu_file_t& r) {
                    // time and original_name, which come before mode in the layout, are read. gid
                    // and type, which follow it, are not: gid keeps the stored file's group
                    // despite the gid = 9 line, and type stays empty.
                    EXPECT_EQ(r.status.time, 5);
                    EXPECT_EQ(r.status.original_name, "/o");
                    EXPECT_EQ(r.status.mode, stored_mode(r));
                    EXPECT_EQ(r.status.gid, ::getgid());
                    EXPECT_EQ(r.status.type, "");
                  }},
        info_case{"NegativeOrTrailingTextIsNoNumber", good_head + "mode = -1\n",
                  [](const qu_file_t& r) { EXPECT_EQ(r.status.mode, stored_mode(r)); }},
        info_case{"NumberTooLargeForItsFieldIsRefused", good_head + "gid = 4294967296\n",
                  [](const qu_file_t& r) { EXPECT_EQ(r.status.gid, ::getgid()); }},
        // names that the read rule would trim are written quoted; older files never quote
        info_case{"QuotedNameKeepsItsEnd", "time = 1\noriginal_name = \"/home/u/eq= \"\n",
                  [](const qu_file_t& r) { EXPECT_EQ(r.status.original_name, "/home/u/eq= "); }},
        info_case{"OldLayoutNameReadsAsBefore", "time = 1\noriginal_name = /home/u/plain \"x\"\n",
                  [](const qu_file_t& r) { EXPECT_EQ(r.status.original_name, "/home/u/plain \"x\""); }}),
    [](const ::testing::TestParamInfo<info_case>& i) { return std::string(i.param.name); });

TEST_F(QuarantineModel, MalformedInformationFileIsReportedClearly) {
  ASSERT_EQ(::mkdir(qdir().c_str(), 0700), 0);
  write_file(qdir() + "/x", "data");
  write_file(qdir() + "/x__file_info", good_head + "mode = rwx\n");
  ::testing::internal::CaptureStderr();
  qu_file_t record(qdir() + "/x", true);
  std::string errors = ::testing::internal::GetCapturedStderr();
  // A value that is no number is reported at alert, with its key in quotes. Reading goes on, so
  // original_name from the head is still set.
  EXPECT_NE(errors.find("quarantine (Alert): "), std::string::npos) << errors;
  EXPECT_NE(errors.find("'mode'"), std::string::npos) << errors;
  EXPECT_EQ(record.status.original_name, "/home/u/x");
}

// The information reader complains through the log, which a caller may silence (the
// fuzz targets do): at the log's lowest threshold nothing reaches standard error.
TEST_F(QuarantineModel, InformationReaderComplainsThroughTheLog) {
  write_file(tmp / "plain", "data");
  // plain is a regular file, so the path plain/x__file_info cannot be opened at all.
  write_file(tmp / "x__file_info", good_head + "garbage\n");
  struct row {
    char const* name;
    std::string path;
    std::string said;
  } const rows[] = {
      {"cannot be opened", tmp / "plain/x__file_info", "cannot open file " + tmp / "plain/x__file_info"},
      {"line without separator", tmp / "x__file_info", "parsing line 'garbage' - "},
  };
  for (auto const& r : rows) {
    SCOPED_TRACE(r.name);
    {
      // At info level each complaint reaches the log exactly once.
      zu_test::log_capture_t log(zu::level_info);
      qu_file_t record;
      record.set_info_from_file(r.path);
      EXPECT_EQ(log.count(r.said), 1u);
    }
    // At the quiet level the same reads must leave standard error empty.
    zu_test::log_capture_t quiet(zu::level_quiet);
    ::testing::internal::CaptureStderr();
    qu_file_t record;
    record.set_info_from_file(r.path);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  }
}

TEST_F(QuarantineModel, OversizedInformationFileIsNotRead) {
  ASSERT_EQ(::mkdir(qdir().c_str(), 0700), 0);
  write_file(qdir() + "/x", "data");
  // A report of 9 MiB makes the file too large. The whole file is refused, so even original_name
  // from the head stays empty.
  write_file(qdir() + "/x__file_info", good_head + "report = " + std::string(9 * 1024 * 1024, 'r') + "\n");
  ::testing::internal::CaptureStderr();
  qu_file_t record(qdir() + "/x", true);
  std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("too large"), std::string::npos) << errors.substr(0, 200);
  EXPECT_EQ(record.status.original_name, "");
}

TEST_F(QuarantineModel, FifoInPlaceOfInformationFileDoesNotHang) {
  ASSERT_EQ(::mkdir(qdir().c_str(), 0700), 0);
  write_file(qdir() + "/x", "data");
  // Opening a fifo for reading would wait for a writer. The reader instead rejects it as not a
  // regular file.
  ASSERT_EQ(::mkfifo((qdir() + "/x__file_info").c_str(), 0600), 0);
  ::testing::internal::CaptureStderr();
  qu_file_t record(qdir() + "/x", true);
  std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("not a regular file"), std::string::npos) << errors;
}

TEST_F(QuarantineModel, InformationFileCannotPointTheEntryElsewhere) {
  write_file(tmp / "victim", "keep me");
  ASSERT_EQ(::mkdir(qdir().c_str(), 0700), 0);
  write_file(qdir() + "/x", "data");
  // The quarantine_name key in the text is ignored. The entry is named after its own stored file,
  // and remove deletes that file and its information file, never the path in the text.
  write_file(qdir() + "/x__file_info", good_head + "quarantine_name = " + (tmp / "victim") + "\n");
  zu::qu_file_list_t list = store().get_file_list();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->status.quarantine_name, qdir() + "/x");
  store().remove(*list[0]);
  EXPECT_EQ(read_file(tmp / "victim"), "keep me");
  EXPECT_FALSE(exists(qdir() + "/x"));
  EXPECT_FALSE(exists(qdir() + "/x__file_info"));
}

TEST_F(QuarantineModel, RestoreMovesBackWithRecordedMode) {
  write_file(tmp / "a/x", "payload");
  ::chmod((tmp / "a/x").c_str(), 0640);
  move_in(tmp / "a/x", "payload");
  ::chmod((tmp / "a/x").c_str(), 0640);
  zu::qu_file_list_t list = store().get_file_list();
  ASSERT_EQ(list.size(), 1u);
  // restore moves the stored file back and points current_path at the original. It also removes
  // both quarantine files, so the listing ends empty.
  store().restore(*list[0]);
  EXPECT_EQ(read_file(tmp / "a/x"), "payload");
  EXPECT_EQ(list[0]->current_path, tmp / "a/x");
  EXPECT_FALSE(exists(qdir() + "/x"));
  EXPECT_FALSE(exists(qdir() + "/x__file_info"));
  EXPECT_TRUE(store().get_file_list().empty());
}

TEST_F(QuarantineModel, RestoreOverAnExistingFileNeedsConsent) {
  move_in(tmp / "a/x", "stored");
  write_file(tmp / "a/x", "new user file");
  zu::qu_file_list_t list = store().get_file_list();
  ASSERT_EQ(list.size(), 1u);
  // Without consent, a file standing at the original path makes restore throw before anything
  // moves. The stored file and its information both stay.
  EXPECT_THROW(store().restore(*list[0]), std::exception);
  EXPECT_EQ(read_file(tmp / "a/x"), "new user file");
  EXPECT_EQ(read_file(qdir() + "/x"), "stored");
  EXPECT_TRUE(exists(qdir() + "/x__file_info"));

  // true gives consent, and the stored content replaces the user's newer file.
  store().restore(*list[0], true);
  EXPECT_EQ(read_file(tmp / "a/x"), "stored");
  EXPECT_FALSE(exists(qdir() + "/x"));
}

TEST_F(QuarantineModel, RestoreIntoMissingFolderKeepsTheEntry) {
  ASSERT_EQ(::mkdir((tmp / "gone").c_str(), 0700), 0);
  move_in(tmp / "gone/x", "payload");
  // The original folder is gone by restore time. restore does not make it again, and the entry
  // stays whole.
  ASSERT_EQ(::rmdir((tmp / "gone").c_str()), 0);
  zu::qu_file_list_t list = store().get_file_list();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_THROW(store().restore(*list[0]), std::exception);
  EXPECT_EQ(read_file(qdir() + "/x"), "payload");
  EXPECT_TRUE(exists(qdir() + "/x__file_info"));
}

TEST_F(QuarantineModel, RestoreWithoutOriginalNameFails) {
  ASSERT_EQ(::mkdir(qdir().c_str(), 0700), 0);
  // A stored file without information has no original name, and restore refuses with exactly this
  // message.
  write_file(qdir() + "/x", "data");
  zu::qu_file_list_t list = store().get_file_list();
  ASSERT_EQ(list.size(), 1u);
  try {
    store().restore(*list[0]);
    FAIL() << "restore went through";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "unknown original name");
  }
  // Setting original_name on the listed record is enough to choose where the file goes.
  list[0]->status.original_name = tmp / "b/chosen";
  store().restore(*list[0]);
  EXPECT_EQ(read_file(tmp / "b/chosen"), "data");
}

TEST_F(QuarantineModel, RemoveDeletesOnlyInsideTheQuarantine) {
  write_file(tmp / "a/x", "user");
  qu_file_t backup(tmp / "a/x", false);
  store().make_backup(backup);
  // A backup record still names the user's file.
  EXPECT_THROW(store().remove(backup), std::exception);
  EXPECT_EQ(read_file(tmp / "a/x"), "user");

  zu::qu_file_list_t list = store().get_file_list();
  ASSERT_EQ(list.size(), 1u);
  store().remove(*list[0]);
  // A removed record keeps no current_path, so a second remove of it throws.
  EXPECT_EQ(list[0]->current_path, "");
  EXPECT_FALSE(exists(qdir() + "/x"));
  EXPECT_FALSE(exists(qdir() + "/x__file_info"));
  EXPECT_THROW(store().remove(*list[0]), std::exception);
}

TEST_F(QuarantineModel, ListingSkipsInformationFilesFoldersAndOddEntries) {
  move_in(tmp / "a/x", "x");
  ASSERT_EQ(::mkdir((qdir() + "/sub").c_str(), 0700), 0);
  // A folder, an information file without its stored file and a fifo are none of them entries.
  // Something among them is reported at alert.
  write_file(qdir() + "/z__file_info", "not an entry");
  ASSERT_EQ(::mkfifo((qdir() + "/pipe").c_str(), 0600), 0);
  ::testing::internal::CaptureStderr();
  zu::qu_file_list_t list = store().get_file_list();
  std::string errors = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->status.quarantine_name, qdir() + "/x");
  // size() gives the byte count of the stored file, here one byte.
  EXPECT_EQ(list[0]->size(), 1u);
  EXPECT_NE(errors.find("quarantine (Alert): "), std::string::npos);
}

TEST_F(QuarantineModel, MissingQuarantineListsNothing) {
  ::testing::internal::CaptureStderr();
  // A quarantine folder that does not exist yet lists nothing. Any complaint is swallowed.
  EXPECT_TRUE(store().get_file_list().empty());
  ::testing::internal::GetCapturedStderr();
}

TEST_F(QuarantineModel, CallerErrorsChangeNothing) {
  qu_file_t record = move_in(tmp / "a/x", "x");
  // The record already points into the quarantine. A second to_quarantine throws and leaves the
  // stored file as it was.
  EXPECT_THROW(store().to_quarantine(record, false), std::exception);
  EXPECT_EQ(read_file(qdir() + "/x"), "x");
}

// Names that the information file's read rule or a shell would take apart come back
// exactly, with their content, through a fresh listing of the store.
TEST_F(QuarantineModel, EveryNameComesBackAsItWas) {
  // Trailing blanks and tabs, = signs, quotes, backslashes, leading dashes, shell syntax and raw
  // bytes. Each name must come back exactly, both through the information file's read rule and
  // through restore.
  const std::string names[] = {
      "eq=",      "trail ", "tab\t",  "ends==",         "a = b", "=lead",          " lead",
      "q\"uo'te", "-rf",    "--help", "$(touch pwned)", "x\\y",  "\xff\xfe bytes", "\"quoted\""};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string path = tmp / ("a/" + name);
    const std::string content = "content of " + name;
    move_in(path, content);
    EXPECT_FALSE(exists(path));
    zu::qu_file_list_t list = store().get_file_list();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->status.original_name, path);
    EXPECT_EQ(list[0]->status.quarantine_name, qdir() + "/" + name);
    EXPECT_EQ(read_file(qdir() + "/" + name), content);
    store().restore(*list[0]);
    EXPECT_EQ(read_file(path), content);
    EXPECT_TRUE(store().get_file_list().empty());
    EXPECT_FALSE(exists(qdir() + "/" + name + "__file_info"));
    ::unlink(path.c_str());
  }
  // A shell that ran the $(touch pwned) name would have made this file in the working folder.
  EXPECT_FALSE(exists("pwned"));
}

TEST_F(QuarantineModel, QuarantineFolderIsPrivate) {
  move_in(tmp / "a/x", "x");
  // The folder the store makes for itself gets mode 0700.
  EXPECT_EQ(mode_of(qdir()), 0700u);
}

// A link planted in the quarantine folder, with an information file asking for a
// setuid mode, must not reach the file it points to.
TEST_F(QuarantineModel, PlantedLinkIsNeverFollowed) {
  write_file(tmp / "outside", "not yours");
  ASSERT_EQ(::chmod((tmp / "outside").c_str(), 0644), 0);
  ASSERT_EQ(::mkdir(qdir().c_str(), 0700), 0);
  // The stored name is a link to a file outside the quarantine. Its information file asks for a
  // setuid mode and a different original.
  ASSERT_EQ(::symlink((tmp / "outside").c_str(), (qdir() + "/x").c_str()), 0);
  write_file(qdir() + "/x__file_info", "time = 1\noriginal_name = " + (tmp / "b/x") +
                                           "\nmode = " + std::to_string(S_IFREG | 04777) + "\nuid = 0\ngid = 0\n");
  ::testing::internal::CaptureStderr();
  // A link in place of a stored file is not listed.
  EXPECT_TRUE(store().get_file_list().empty()) << "a link is no entry";
  ::testing::internal::GetCapturedStderr();

  // A hand-made record skips the listing, so restore and apply_info meet the link directly. Both
  // must throw, leaving the target's mode and content alone and making no b/x.
  qu_file_t planted;
  planted.status.original_name = tmp / "b/x";
  planted.status.quarantine_name = qdir() + "/x";
  planted.status.mode = S_IFREG | 04777;
  planted.current_path = qdir() + "/x";
  ::testing::internal::CaptureStderr();
  EXPECT_THROW(store().restore(planted), std::exception);
  EXPECT_THROW(planted.apply_info(), std::exception);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(mode_of(tmp / "outside"), 0644u);
  EXPECT_EQ(read_file(tmp / "outside"), "not yours");
  EXPECT_FALSE(exists(tmp / "b/x"));
}

TEST_F(QuarantineModel, OriginalNameLeavingItsFolderIsRefused) {
  move_in(tmp / "a/x", "payload");
  const std::string info = qdir() + "/x__file_info";
  const std::string text = read_file(info);
  // Each bad name either climbs out with .. or is relative. The valid original_name line is
  // swapped for it in the information file.
  for (const std::string& bad : {tmp / "a/../b/x", tmp / "a/..", std::string("relative/x"), std::string("../x")}) {
    SCOPED_TRACE(bad);
    std::string planted = text;
    const std::string line = "original_name = " + (tmp / "a/x") + "\n";
    planted.replace(planted.find(line), line.size(), "original_name = " + bad + "\n");
    write_file(info, planted);
    zu::qu_file_list_t list = store().get_file_list();
    ASSERT_EQ(list.size(), 1u);
    try {
      store().restore(*list[0]);
      FAIL() << "restored to " << bad;
    } catch (const std::exception& e) {
      // Every refusal speaks of an invalid original name, and the stored file keeps its content
      // and its 0600 mode.
      EXPECT_NE(std::string(e.what()).find("invalid original name"), std::string::npos) << e.what();
    }
    EXPECT_EQ(read_file(qdir() + "/x"), "payload");
    EXPECT_EQ(mode_of(qdir() + "/x"), 0600u);
  }
  EXPECT_FALSE(exists(tmp / "b/x"));
}

// The recorded mode, setuid bit included, goes to the restored file only, and only
// once the user agreed to replace what stands at the original path.
TEST_F(QuarantineModel, DeclinedRestoreLeavesTheStoredFileAlone) {
  write_file(tmp / "a/x", "program");
  ASSERT_EQ(::chmod((tmp / "a/x").c_str(), 04755), 0);
  qu_file_t record(tmp / "a/x", false);
  store().to_quarantine(record, false);
  // Inside the quarantine the setuid program is held at 0600.
  EXPECT_EQ(mode_of(qdir() + "/x"), 0600u);
  write_file(tmp / "a/x", "newer");
  zu::qu_file_list_t list = store().get_file_list();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_THROW(store().restore(*list[0]), std::exception);
  EXPECT_EQ(mode_of(qdir() + "/x"), 0600u) << "declined: no mode given to the stored file";
  store().restore(*list[0], true);
  EXPECT_EQ(read_file(tmp / "a/x"), "program");
  // Only the restored copy gets 04755 back.
  EXPECT_EQ(mode_of(tmp / "a/x"), 04755u);
}

// What an interrupted move-in or restore leaves is no entry, and the next refresh
// removes it; a stored file without its information file stays offered.
TEST_F(QuarantineModel, LeftoversOfInterruptedOperationsAreNoEntries) {
  move_in(tmp / "a/kept", "kept");
  // A partial copy, an information file without its stored file and a stored file without
  // information. Of these, only bare is listed, beside kept.
  write_file(qdir() + "/x__partial", "half a co");
  write_file(qdir() + "/gone__file_info", "time = 1\noriginal_name = /home/u/gone\n");
  write_file(qdir() + "/bare", "no information");
  zu::qu_file_list_t list = store().get_file_list();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->status.quarantine_name, qdir() + "/bare");
  EXPECT_EQ(list[1]->status.quarantine_name, qdir() + "/kept");
  // The refresh deletes the partial copy and the lone information file. It keeps bare and kept's
  // information file.
  store().remove_incomplete();
  EXPECT_FALSE(exists(qdir() + "/x__partial"));
  EXPECT_FALSE(exists(qdir() + "/gone__file_info"));
  EXPECT_TRUE(exists(qdir() + "/bare"));
  EXPECT_TRUE(exists(qdir() + "/kept__file_info"));
  EXPECT_EQ(store().get_file_list().size(), 2u);

  // a user's file named like a partial copy is stored under a name of its own
  move_in(tmp / "a/y__partial", "mine");
  EXPECT_EQ(read_file(qdir() + "/y__partial(1)"), "mine");
  // and one an older panel stored under that name, with its information file, stays
  write_file(qdir() + "/old__partial", "older entry");
  write_file(qdir() + "/old__partial__file_info", "time = 1\noriginal_name = " + (tmp / "a/old__partial") + "\n");
  store().remove_incomplete();
  // Four entries: bare, kept, y__partial(1) and old__partial, which is whole with its information
  // file.
  EXPECT_EQ(store().get_file_list().size(), 4u);
  EXPECT_EQ(read_file(qdir() + "/old__partial"), "older entry");
  // nor does a new entry named "old" use that name for its partial copy
  move_in(tmp / "b/old", "new");
  EXPECT_EQ(read_file(qdir() + "/old__partial"), "older entry");
  EXPECT_EQ(read_file(qdir() + "/old(1)"), "new");
}

// An information file whose stored file is gone is removed by the next refresh, unless
// the file at its original path still has the quarantine's mode in place of the
// recorded one: an older panel's restore cut short before it set the mode, and the
// information file is then the only record of it.
TEST_F(QuarantineModel, InformationFileOfAnUnfinishedRestoreIsKept) {
  const struct {
    const char* name;
    // The mode given to the file put back at the original path.
    mode_t at_original;  // 0: no file there
    bool kept;
  } rows[] = {
      {"restore finished", 0755, false},
      {"file gone since", 0, false},
      {"file still with the quarantine's mode", 0600, true},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    move_in(tmp / "a/x", "program");
    const std::string info = qdir() + "/x__file_info";
    std::string text = read_file(info);
    const std::string::size_type mode_at = text.find("mode = ");
    ASSERT_NE(mode_at, std::string::npos);
    // The recorded mode becomes S_IFREG | 0755. A file at the original path with 0600 thus still
    // has the quarantine's mode and not the recorded one.
    text.replace(mode_at, text.find('\n', mode_at) - mode_at, "mode = " + std::to_string(S_IFREG | 0755));
    write_file(info, text);
    // the stored file went back without its mode, as an older restore cut short left it
    if (row.at_original != 0) {
      ASSERT_EQ(::rename((qdir() + "/x").c_str(), (tmp / "a/x").c_str()), 0);
      ASSERT_EQ(::chmod((tmp / "a/x").c_str(), row.at_original), 0);
    } else {
      ASSERT_EQ(::unlink((qdir() + "/x").c_str()), 0);
    }
    zu_test::log_capture_t log(zu::level_alert);
    // Two refreshes in a row: a kept information file is logged once in all, not once per refresh.
    store().remove_incomplete();
    store().remove_incomplete();
    EXPECT_EQ(exists(info), row.kept);
    EXPECT_EQ(log.count(info), row.kept ? 1u : 0u);
    if (row.kept) {
      // The alert names the recorded mode 0755, the mode a user would have to set by hand.
      EXPECT_EQ(log.count("0755"), 1u);
    }
    ::unlink(info.c_str());
    ::unlink((tmp / "a/x").c_str());
  }
}

// A uid that no account uses, for files and links of "another user"; only root can
// give a file to it.
constexpr uid_t stranger = 54321;

// Only an effective uid of 0 may give a file to stranger. Rows that need this are skipped
// otherwise.
bool can_give_files_away() { return ::geteuid() == 0; }

// Puts `forged` in place of the information file `info`: as a link to it, or moved there
// as another user's regular file that only its owner may read.
void plant_information_file(const std::string& info, const std::string& forged, bool link) {
  ASSERT_EQ(::unlink(info.c_str()), 0);
  if (link) {
    ASSERT_EQ(::symlink(forged.c_str(), info.c_str()), 0);
  } else {
    ASSERT_EQ(::rename(forged.c_str(), info.c_str()), 0);
    // The rename keeps the forged content. chown and then chmod 0600 leave it readable by stranger
    // alone.
    ASSERT_EQ(::chown(info.c_str(), stranger, stranger), 0);
    ASSERT_EQ(::chmod(info.c_str(), 0600), 0);
  }
}

// The uid of the path itself, with links not followed.
mode_t owner_of(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_uid;
}

// A folder of the original path replaced by a link after the file was moved in: the
// restore follows it only when root or the panel's user owns it, and a refused one
// writes nothing anywhere.
TEST_F(QuarantineModel, RestoreFollowsOnlyLinksOfRootOrTheUser) {
  const struct {
    const char* name;
    const char* target;  // of the link put in place of the folder "docs"
    bool strangers;      // the link belongs to another user
  } rows[] = {
      {"own absolute link", nullptr, false},
      {"own relative link with ..", "../elsewhere", false},
      {"another user's link", nullptr, true},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    // The stranger row needs root. Without it the row is skipped with a note instead of failing.
    if (row.strangers && !can_give_files_away()) {
      std::cout << "[  SKIPPED ] " << row.name << ": only root can make a link of another user" << std::endl;
      continue;
    }
    const std::string home = tmp / "home", docs = home + "/docs", elsewhere = tmp / "elsewhere";
    ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(docs.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
    move_in(docs + "/evil.bin", "threat");
    // docs is swapped for a link after the move-in, so restore finds a link where the recorded
    // path had a folder.
    ASSERT_EQ(::rmdir(docs.c_str()), 0);
    // With a null target the link points at elsewhere by its absolute path. The relative
    // ../elsewhere resolves from home to tmp/elsewhere, the same folder.
    ASSERT_EQ(::symlink(row.target != nullptr ? row.target : elsewhere.c_str(), docs.c_str()), 0);
    if (row.strangers) {
      ASSERT_EQ(::lchown(docs.c_str(), stranger, stranger), 0);
    }

    zu::qu_file_list_t list = store().get_file_list();
    ASSERT_EQ(list.size(), 1u);
    if (row.strangers) {
      try {
        store().restore(*list[0]);
        ADD_FAILURE() << "restored through the link";
      } catch (const std::exception& e) {
        // The message gives the reason and names the linked folder.
        EXPECT_NE(std::string(e.what()).find("another user"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(docs), std::string::npos) << e.what();
      }
      // Nothing may be written through the link, not even a temporary file.
      EXPECT_TRUE(file_operations::get_file_list(elsewhere).empty()) << "something was written in the linked folder";
      EXPECT_EQ(read_file(qdir() + "/evil.bin"), "threat");
      EXPECT_TRUE(exists(qdir() + "/evil.bin__file_info"));
      // The refused entry is removed, so the next row starts with an empty quarantine.
      store().remove(*list[0]);
    } else {
      store().restore(*list[0]);
      EXPECT_EQ(read_file(elsewhere + "/evil.bin"), "threat");
    }
    // home and elsewhere are removed here because every row makes them again.
    zu_test::remove_tree(home);
    zu_test::remove_tree(elsewhere);
  }
}

// An information file that is a link, or another user's, could make an entry claim
// any original path: it is not read, and the entry is listed as damaged.
TEST_F(QuarantineModel, InformationFileOfSomebodyElseIsNotTrusted) {
  const struct {
    const char* name;
    bool link;  // else another user's regular file
  } rows[] = {{"link", true}, {"another user's file", false}};
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    if (!row.link && !can_give_files_away()) {
      std::cout << "[  SKIPPED ] " << row.name << ": only root can give a file to another user" << std::endl;
      continue;
    }
    move_in(tmp / "a/x", "data");
    const std::string info = qdir() + "/x__file_info", forged = tmp / "forged";
    // The forged text claims another original path and root as owner.
    write_file(forged, "time = 1\noriginal_name = " + (tmp / "b/planted") + "\nmode = 33261\nuid = 0\ngid = 0\n");
    plant_information_file(info, forged, row.link);
    if (HasFatalFailure()) return;
    ::testing::internal::CaptureStderr();
    zu::qu_file_list_t list = store().get_file_list();
    ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(list.size(), 1u);
    // The entry stays listed under its stored file but is marked damaged, with no original name.
    // Its restore throws, and nothing appears at the forged path.
    EXPECT_TRUE(list[0]->damaged_info);
    EXPECT_EQ(list[0]->status.original_name, "");
    EXPECT_EQ(list[0]->status.quarantine_name, qdir() + "/x");
    EXPECT_THROW(store().restore(*list[0]), std::exception);
    EXPECT_FALSE(exists(tmp / "b/planted"));
    store().remove(*list[0]);
    ::unlink(forged.c_str());
  }
  move_in(tmp / "a/x", "data");
  // This move-in writes the store's own information file, so the damaged mark must stay clear.
  EXPECT_FALSE(store().get_file_list().at(0)->damaged_info) << "an entry of ours is no damage";
}

// Such a refusal is logged at alert, naming the information file and why, once for
// the entry however often the page lists it.
TEST_F(QuarantineModel, RefusedInformationFileIsLoggedOnceWithItsReason) {
  const struct {
    const char* name;
    bool link;  // else another user's regular file, unreadable to others
    const char* why;
  } rows[] = {{"link", true, "symbolic link"}, {"another user's unreadable file", false, "another user"}};
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    if (!row.link && !can_give_files_away()) {
      std::cout << "[  SKIPPED ] " << row.name << ": only root can give a file to another user" << std::endl;
      continue;
    }
    move_in(tmp / "a/x", "data");
    const std::string info = qdir() + "/x__file_info", forged = tmp / "forged";
    write_file(forged, "time = 1\noriginal_name = " + (tmp / "b/planted") + "\n");
    plant_information_file(info, forged, row.link);
    if (HasFatalFailure()) return;
    {
      zu_test::log_capture_t log(zu::level_alert);
      ::testing::internal::CaptureStderr();
      // Two listings under one capture, against which the single log line is counted.
      EXPECT_TRUE(store().get_file_list().at(0)->damaged_info);
      EXPECT_TRUE(store().get_file_list().at(0)->damaged_info);
      ::testing::internal::GetCapturedStderr();
      ASSERT_EQ(log.count(info), 1u);
      EXPECT_EQ(log.count(row.why), 1u);
      // Every log line that names the information file carries alert as its level.
      for (auto const& line : log.taken()) {
        if (line.find(info) != std::string::npos) {
          EXPECT_NE(line.find(" alert "), std::string::npos) << line;
        }
      }
    }
    zu::qu_file_list_t list = store().get_file_list();
    store().remove(*list.at(0));
    ::unlink(forged.c_str());
  }
}

// The recorded owner goes to the restored file before the recorded mode: a change of
// owner clears the set-user-ID bit, on one file system as across two.
TEST_F(QuarantineModel, RestoreKeepsSetUserIdUnderTheRecordedOwner) {
  struct stat here {
  }, shm{};
  // A second file system counts as present only when /dev/shm is writable and lies on another
  // device than the temporary folder.
  const bool other_fs = ::stat("/dev/shm", &shm) == 0 && ::stat(tmp.path().c_str(), &here) == 0 &&
                        here.st_dev != shm.st_dev && ::access("/dev/shm", W_OK) == 0;
  // As root the file goes to stranger, so the restore must set an owner the restoring process does
  // not have. Otherwise the owner is the tester.
  const uid_t owner = can_give_files_away() ? stranger : ::geteuid();
  for (const bool across : {false, true}) {
    SCOPED_TRACE(across ? "across file systems" : "on one file system");
    if (across && !other_fs) {
      std::cout << "[  SKIPPED ] across file systems: no second file system at /dev/shm" << std::endl;
      continue;
    }
    std::string folder = tmp / "a";
    std::unique_ptr<zu_test::temp_dir_t> remote;
    if (across) {
      // TMPDIR points at /dev/shm only while temp_dir_t is built, so the folder lands on the other
      // file system.
      zu_test::env_guard_t on_shm("TMPDIR", "/dev/shm");
      remote.reset(new zu_test::temp_dir_t());
      folder = remote->path();
    }
    const std::string path = folder + "/prog";
    write_file(path, "program");
    // Owner first and 04755 after, so the setuid bit is in place on the file before the move-in.
    ASSERT_EQ(::chown(path.c_str(), owner, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(::chmod(path.c_str(), 04755), 0);
    qu_file_t record(path, false);
    store().to_quarantine(record, false);
    zu::qu_file_list_t list = store().get_file_list();
    ASSERT_EQ(list.size(), 1u);
    store().restore(*list[0]);
    EXPECT_EQ(read_file(path), "program");
    // The setuid bit and the owner must both come back together.
    EXPECT_EQ(mode_of(path), 04755u);
    EXPECT_EQ(owner_of(path), owner);
    ::unlink(path.c_str());
  }
}
}  // namespace
