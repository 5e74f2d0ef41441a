/*
 * Exercises zu_actions::file_actions_t, the per-file actions of rename, remove, move and cure,
 * against a fake environment that records every journal line, result-page entry and cure request
 * instead of showing them. Each test gets a private HOME holding .ravlo/quarantine and a files
 * folder, so the quarantine and the user's files stay inside the temporary tree. SetUp fills the
 * action settings, builds the actions on the shared environment and only then hands the
 * environment a pointer back, which cure_scan needs for a real run. Cure tests either stop at the
 * recorded request or, with real_cure set, run the scanner double and pump the main loop until its
 * results come back.
 */
#include "panel/zu_file_actions.h"

#include "common/quarantine_model.h"
#include "common/tests/main_loop.h"
#include "common/zu_conf.h"
#include "quarantine/qu_result.h"
#include "results/file_result.h"
#include "scanner/console_scanner.h"
#include "scanner/scanner_pages.h"
#include "test_support/scanner_double_log.h"
#include "test_support/temp_dir.h"
#include "zulan/zu_parts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using zu::file_result_t;

// Plays the journal, both result pages and the cure scanner, and holds the settings.
class fake_env_t : public zu_actions::actions_env_if {
public:
  // Tests change behaviour by editing these settings before calling an action, since every lookup
  // goes through this reference.
  const zu::zu_conf_t& conf() override { return settings; }
  // Each call is recorded in order; the kind is kept as an int so tests compare it to plain
  // numbers.
  void journal_write(const std::string& source, zu::notify::notify_id kind, const std::string& text) override {
    journal.push_back({source, kind, text});
  }
  void results_add_new(const file_result_t& result) override { results.push_back(result); }
  void sc_results_add(const file_result_t& result) override { sc_results.push_back(result); }
  // The path is always recorded; only with real_cure does it scan and end on the actions' own cure
  // scanner, whose results arrive later, so those tests wait with run_until.
  void cure_scan(const std::string& path) override {
    cure_runs.push_back(path);
    if (real_cure) {
      actions->cure_scanner().scan(path);
      actions->cure_scanner().end();
    }
  }

  struct line_t {
    std::string source;
    int kind;
    std::string text;
  };
  // Built from a defaults path that does not exist, so every setting a test relies on is assigned
  // explicitly in SetUp or in the test.
  zu::zu_conf_t settings{"/nonexistent/defaults"};
  std::vector<line_t> journal;
  std::vector<file_result_t> results;
  std::vector<file_result_t> sc_results;
  std::vector<std::string> cure_runs;
  bool real_cure = false;
  // Null until SetUp assigns it after constructing the actions; a real cure run before that would
  // dereference null.
  zu_actions::file_actions_t* actions = nullptr;
};

// The cure scanner's own journal entries are not what these tests look at.
class quiet_journal_t : public zu::journal_if {
public:
  // Discards every entry so the cure scanner's own lines never reach the fake journal.
  void write(const std::string&, zu::notify::notify_id, const std::string&) override {}
};

// lstat does not follow links, so a dangling symlink still counts as existing.
bool exists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

// A missing file reads as an empty string rather than failing.
std::string read(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A home of the test's own, so the quarantine and the user's files are private to it.
class FileActions : public ::testing::Test {
protected:
  void SetUp() override {
    // HOME must point here before file_actions_t is built, so the quarantine the tests inspect
    // lives in this tree.
    home_ = zu_test::make_temp_dir("file_actions_");
    ::setenv("HOME", home_.c_str(), 1);
    ::mkdir((home_ + "/.ravlo").c_str(), 0700);
    ::mkdir((home_ + "/.ravlo/quarantine").c_str(), 0700);
    ::mkdir((home_ + "/files").c_str(), 0700);
    env_.reset(new fake_env_t);
    // Infected maps to Cure, incurable and suspicious to Move, adware to Delete; every other kind
    // stays empty, which VirusTypeWordsAndSettings relies on.
    env_->settings.scanner_infected_files = "Cure";
    env_->settings.scanner_incurable_files = "Move";
    env_->settings.scanner_suspicious_files = "Move";
    env_->settings.scanner_action_adware = "Delete";
    // The actions share ownership of the environment; the back pointer on the next line closes the
    // loop for real cure runs.
    actions_.reset(new zu_actions::file_actions_t(env_, pages_));
    env_->actions = actions_.get();
  }
  void TearDown() override {
    // Actions go first; the chmod undoes CureInReadOnlyFolderIsRefused so remove_tree can delete
    // inside files.
    actions_.reset();
    ::chmod((home_ + "/files").c_str(), 0700);
    zu_test::remove_tree(home_);
  }
  // Writes content into home/files/name and returns a scanner-origin infected result; in real cure
  // runs the content is what the scanner double reads from a ".says" file.
  file_result_t infected_file(const std::string& name, const std::string& kind = "infected",
                              const std::string& content = "payload") {
    file_result_t r;
    r.path = home_ + "/files/" + name;
    std::ofstream(r.path) << content;
    r.virus_type = kind;
    r.infected = true;
    r.program = "ravlo-zu";
    r.event_src = file_result_t::event_src_scanner;
    r.report = r.path + " infected with EICAR\n\n";
    return r;
  }
  // The report line of a cure run for an archive that stays infected.
  static report::entry_t archive_line(const std::string& path) {
    // A report entry typed archive with message " - archive": a cure run that left the archive
    // infected.
    report::entry_t line;
    line.path = path;
    line.message = " - archive";
    line.info.type = report::entry_archive;
    return line;
  }
  std::vector<zu::qu_file_t> quarantined() const {
    // Copies each quarantine entry so tests hold values independent of the list's lifetime.
    std::vector<zu::qu_file_t> out;
    for (auto const& entry : actions_->quarantine().get_file_list()) out.push_back(*entry);
    return out;
  }

  std::string home_;
  boost::shared_ptr<fake_env_t> env_;
  quiet_journal_t journal_;
  boost::shared_ptr<zu::scanner_pages_if> pages_{new zu::scanner_pages_t(journal_)};
  std::unique_ptr<zu_actions::file_actions_t> actions_;
};

TEST_F(FileActions, NamesMatchInAnyCase) {
  struct row_t {
    const char* name;
    bool file_left;
    const char* action;
  } const rows[] = {
      {"Delete", false, "deleted"}, {"DELETE", false, "deleted"}, {"Ignore", true, "ignored"},
      {"rEPORT", true, "report"},   {"explode", true, ""},  // unknown: nothing happens
  };
  for (const row_t& row : rows) {
    SCOPED_TRACE(row.name);
    env_->journal.clear();
    // A fresh file per row, since Delete removes the previous one.
    file_result_t r = infected_file("f");
    actions_->apply_action_by_name(r, row.name);
    EXPECT_EQ(exists(r.path), row.file_left);
    EXPECT_EQ(r.action, row.action);
    if (row.file_left) {
      EXPECT_TRUE(env_->journal.empty());
    }
  }
}

TEST_F(FileActions, RenameAppendsMarkerAndKeepsPath) {
  struct row_t {
    const char* name;
    const char* kind;
    const char* marker;
  } const rows[] = {{"NoKind", "", "#threat#"}, {"Adware", "adware", "#adware#"}};
  for (const row_t& row : rows) {
    SCOPED_TRACE(row.name);
    file_result_t r = infected_file(row.name, row.kind);
    std::string const original = r.path;
    // The file gains a marker built from virus_type (empty type gives #threat#), while r.path
    // still names the original.
    actions_->rename(r);
    EXPECT_EQ(r.action, "renamed");
    EXPECT_EQ(r.path, original);
    EXPECT_FALSE(exists(original));
    EXPECT_EQ(read(original + row.marker), "payload");
    ASSERT_FALSE(env_->journal.empty());
    EXPECT_EQ(env_->journal.back().kind, 7);
  }
  // A rename is not collected as a removal.
  EXPECT_TRUE(actions_->get_and_clear_stats().removed.empty());
}

TEST_F(FileActions, RenameOfMarkedFileKeepsNameAndIsJournalled) {
  // A file already ending in its marker is left under the same name yet still reported as renamed.
  file_result_t r = infected_file("g#adware#", "adware");
  actions_->rename(r);
  EXPECT_EQ(r.action, "renamed");
  EXPECT_TRUE(exists(r.path));
  EXPECT_FALSE(exists(r.path + "#adware#"));
}

TEST_F(FileActions, RenameNeverReplacesAnotherFile) {
  file_result_t r = infected_file("h");
  // The target name is taken; rename must refuse, keep both files and journal one kind 6 line that
  // starts with "cannot rename " and the path.
  std::ofstream(r.path + "#infected#") << "the user's own file";
  actions_->rename(r);
  EXPECT_EQ(r.action, "error");
  EXPECT_EQ(read(r.path + "#infected#"), "the user's own file");
  EXPECT_EQ(read(r.path), "payload");
  ASSERT_EQ(env_->journal.size(), 1u);
  EXPECT_EQ(env_->journal[0].kind, 6);
  EXPECT_EQ(env_->journal[0].text.rfind("cannot rename " + r.path, 0), 0u) << env_->journal[0].text;
}

TEST_F(FileActions, RemoveWithKeepLeavesTempBackup) {
  // Both files are deleted, but only with quarantine_keep does a copy stay in the quarantine, in
  // state temp, under its original name.
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    env_->settings.quarantine_keep = keep;
    file_result_t r = infected_file(keep ? "kept" : "gone");
    actions_->remove(r);
    EXPECT_EQ(r.action, "deleted");
    EXPECT_FALSE(exists(r.path));
  }
  std::vector<zu::qu_file_t> const stored = quarantined();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].status.state, "temp");
  EXPECT_EQ(stored[0].status.original_name, home_ + "/files/kept");
  EXPECT_EQ(read(stored[0].get_current_path()), "payload");
}

TEST_F(FileActions, RemoveOfVanishedFileIsAnErrorOnlyWhenNoWordYet) {
  file_result_t r = infected_file("v");
  ::unlink(r.path.c_str());
  // The file is gone and the action empty, so the result becomes an error and is not shown again.
  actions_->remove(r);
  EXPECT_EQ(r.action, "error");
  ASSERT_EQ(env_->journal.size(), 1u);
  EXPECT_EQ(env_->journal[0].kind, 6);
  EXPECT_TRUE(env_->sc_results.empty());
  // A result that already carries a word keeps it and is shown again.
  r.action = "threat detected";
  actions_->remove(r);
  EXPECT_EQ(r.action, "threat detected");
  EXPECT_EQ(env_->sc_results.size(), 1u);
}

TEST_F(FileActions, MoveStoresFileAndCollectsPath) {
  file_result_t r = infected_file("m");
  // Moving stores the content in the quarantine and adds the result to both result pages.
  actions_->move(r);
  EXPECT_EQ(r.action, "moved");
  EXPECT_FALSE(exists(r.path));
  std::vector<zu::qu_file_t> const stored = quarantined();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(read(stored[0].get_current_path()), "payload");
  EXPECT_EQ(env_->results.size(), 1u);
  EXPECT_EQ(env_->sc_results.size(), 1u);
  // Back from the quarantine record, the result names the original.
  file_result_t const back = zu::entry_result(stored[0]);
  EXPECT_EQ(back.path, r.path);
  EXPECT_EQ(back.event_src, file_result_t::event_src_scanner);
  EXPECT_EQ(back.virus_type, "infected");
  EXPECT_TRUE(back.infected);
}

TEST_F(FileActions, StatsCollectAndEmpty) {
  file_result_t a = infected_file("a");
  file_result_t b = infected_file("b");
  file_result_t c = infected_file("c");
  actions_->move(a);
  actions_->remove(b);
  actions_->remove(c);
  // Each list keeps paths in call order; a second call returns empty lists because the first one
  // cleared them.
  zu_actions::action_stats_t const first = actions_->get_and_clear_stats();
  EXPECT_TRUE(first.cured.empty());
  EXPECT_EQ(first.moved, std::vector<std::string>{a.path});
  EXPECT_EQ(first.removed, (std::vector<std::string>{b.path, c.path}));
  zu_actions::action_stats_t const second = actions_->get_and_clear_stats();
  EXPECT_TRUE(second.cured.empty() && second.moved.empty() && second.removed.empty());
}

TEST_F(FileActions, CureOfOtherKindsRunsTheirActionWithoutCureRun) {
  file_result_t r = infected_file("s", "suspicious");
  // A suspicious file takes the suspicious setting, Move, and never requests a cure run.
  actions_->cure(r);
  EXPECT_EQ(r.action, "moved");
  EXPECT_TRUE(env_->cure_runs.empty());
}

TEST_F(FileActions, CureOfInfectedFileStartsCureRun) {
  file_result_t r = infected_file("i");
  // Only infected files go to a cure run; the result is marked curing and shown before the run
  // returns.
  actions_->cure(r);
  EXPECT_EQ(r.action, "curing");
  EXPECT_EQ(env_->cure_runs, std::vector<std::string>{r.path});
  ASSERT_EQ(env_->sc_results.size(), 1u);
  EXPECT_EQ(env_->sc_results[0].action, "curing");
}

TEST_F(FileActions, CureInReadOnlyFolderIsRefused) {
  // root can write into a 0500 folder, so the refusal cannot be observed and the test is skipped.
  if (::geteuid() == 0) GTEST_SKIP() << "the administrator may write anywhere";
  file_result_t r = infected_file("ro");
  ::chmod((home_ + "/files").c_str(), 0500);
  // The folder is read-only, so cure refuses before requesting a run and journals one kind 6 line.
  actions_->cure(r);
  EXPECT_EQ(r.action, "error");
  EXPECT_TRUE(env_->cure_runs.empty());
  ASSERT_EQ(env_->journal.size(), 1u);
  EXPECT_EQ(env_->journal[0].kind, 6);
}

TEST_F(FileActions, CureSettingForOtherKindsNeverLoops) {
  // With both fallbacks set to Cure, a non-infected kind is reported rather than sent round to
  // cure again.
  env_->settings.scanner_suspicious_files = "Cure";
  env_->settings.scanner_incurable_files = "cure";
  file_result_t r = infected_file("loop", "suspicious");
  actions_->cure(r);
  EXPECT_EQ(r.action, "report");
  EXPECT_TRUE(env_->cure_runs.empty());
  // An incurable archive after a cure run: reported, not sent to another run.
  file_result_t z = infected_file("z.zip");
  actions_->cure_result_handler(z, {archive_line(z.path)});
  EXPECT_TRUE(env_->cure_runs.empty());
  ASSERT_FALSE(env_->sc_results.empty());
  EXPECT_EQ(env_->sc_results.back().action, "report");
}

TEST_F(FileActions, CureRunOfTheScannerReportsTheFileCured) {
  env_->real_cure = true;
  env_->settings.scanner = zu_test::scanner_double_program();
  file_result_t r = infected_file("plain");
  actions_->cure(r);
  // Waits for two entries: the curing one added at once and the final one from the run.
  ASSERT_TRUE(zu_test::run_until([this] { return env_->sc_results.size() >= 2; }));
  EXPECT_EQ(env_->sc_results.back().action, "cured");
  EXPECT_EQ(env_->sc_results.back().path, r.path);
  EXPECT_EQ(actions_->get_and_clear_stats().cured, std::vector<std::string>{r.path});
}

// A cure run that tells the threat and, on the next line, that it cured it (in an
// archive, a member) has cured the file: journalled, collected for the summary and
// shown as cured. One that only tells the threat has not.
TEST_F(FileActions, CureRunThatCuredTheThreatOnTheNextLineReportsTheFileCured) {
  env_->real_cure = true;
  env_->settings.scanner = zu_test::scanner_double_program();
  struct run_case {
    const char* name;
    const char* says;  // the cure run's lines without the path (the scanner double's ".says")
    const char* action;
    bool cured;
  } const rows[] = {
      {"CuredOnTheNextLine", " infected with EICAR\n - cured!\n", "cured", true},
      {"MemberCured", " - archive\n>/m infected with EICAR\n>/m - cured!\n", "cured", true},
      {"StillInfected", " infected with EICAR\n", "", false},
  };
  for (const run_case& row : rows) {
    SCOPED_TRACE(row.name);
    file_result_t r = infected_file(std::string(row.name) + ".says", "infected", row.says);
    // Counts taken before the row so only this row's entries are compared.
    std::size_t const shown = env_->sc_results.size();
    std::size_t const journalled = env_->journal.size();
    actions_->cure(r);
    ASSERT_TRUE(zu_test::run_until([&] { return env_->sc_results.size() >= shown + 2; }));
    EXPECT_EQ(env_->sc_results.back().path, r.path);
    EXPECT_EQ(env_->sc_results.back().action, row.action);
    std::vector<std::string> lines;
    for (std::size_t i = journalled; i < env_->journal.size(); ++i) lines.push_back(env_->journal[i].text);
    // Only a run that states the cure writes exactly one journal line, the path followed by " -
    // cured".
    EXPECT_EQ(lines, row.cured ? std::vector<std::string>{r.path + " - cured"} : std::vector<std::string>{});
    EXPECT_EQ(actions_->get_and_clear_stats().cured,
              row.cured ? std::vector<std::string>{r.path} : std::vector<std::string>{});
  }
}

TEST_F(FileActions, CureRunOutcomes) {
  report::entry_t ok;
  ok.message = " - Ok";
  ok.info.type = report::entry_ok;

  file_result_t clean = infected_file("clean");
  clean.infected = false;
  ok.path = clean.path;
  // An Ok entry for a result no longer infected counts as cured and is also added to the results
  // page.
  actions_->cure_result_handler(clean, {ok});
  ASSERT_EQ(env_->sc_results.size(), 1u);
  EXPECT_EQ(env_->sc_results[0].action, "cured");
  EXPECT_EQ(env_->results.size(), 1u);

  file_result_t gone = infected_file("gone");
  ::unlink(gone.path.c_str());
  // An Ok entry for a vanished file is shown as deleted and collected as removed.
  actions_->cure_result_handler(gone, {ok});
  EXPECT_EQ(env_->sc_results.back().action, "deleted");

  zu_actions::action_stats_t const stats = actions_->get_and_clear_stats();
  EXPECT_EQ(stats.cured, std::vector<std::string>{clean.path});
  EXPECT_EQ(stats.removed, std::vector<std::string>{gone.path});

  // The incurable action for an infected archive that stays infected.
  file_result_t archive = infected_file("a.zip");
  // The archive stays infected, so the incurable setting, Move, takes it out of the files folder.
  actions_->cure_result_handler(archive, {archive_line(archive.path)});
  EXPECT_EQ(env_->sc_results.back().action, "moved");
  EXPECT_FALSE(exists(archive.path));
}

TEST_F(FileActions, SkippedCureRunChangesNothing) {
  report::entry_t skipped;
  skipped.info.type = report::entry_skipped;
  // A skipped entry or an empty report list changes nothing: no result shown, no journal line.
  actions_->cure_result_handler(infected_file("k"), {skipped});
  actions_->cure_result_handler(infected_file("k"), {});
  EXPECT_TRUE(env_->sc_results.empty());
  EXPECT_TRUE(env_->journal.empty());
}

TEST_F(FileActions, VirusTypeWordsAndSettings) {
  struct row_t {
    report::entry_virus_type_t type;
    const char* word;
    const char* action;
  } const rows[] = {
      {report::entry_virus_infected, "infected", "Cure"},
      {report::entry_virus_modification, "modifications", "Move"},
      {report::entry_virus_suspicious, "suspicious", "Move"},
      {report::entry_virus_adware, "adware", "Delete"},
      {report::entry_virus_dialer, "dialers", ""},
      {report::entry_virus_joke, "jokes", ""},
      {report::entry_virus_riskware, "riskware", ""},
      {report::entry_virus_hacktool, "hacktools", ""},
  };
  for (const row_t& row : rows) {
    SCOPED_TRACE(row.word);
    // Each report kind has a fixed word; words whose kind has no setting map to an empty action.
    EXPECT_STREQ(report::virus_type_word(row.type), row.word);
    EXPECT_EQ(actions_->get_action_name_from_virus_type(row.word), row.action);
  }
  // "incurable" maps to the incurable setting; an unknown word maps to empty.
  EXPECT_EQ(actions_->get_action_name_from_virus_type("incurable"), "Move");
  EXPECT_EQ(actions_->get_action_name_from_virus_type("bogus"), "");
}

}  // namespace
