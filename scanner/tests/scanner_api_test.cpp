#include "scanner/scanner_api.h"

#include "common/tests/main_loop.h"
#include "common/zu_conf.h"
#include "common/zu_values.h"
#include "scanner/tests/fake_pages.h"
#include "test_support/env_guard.h"
#include "test_support/scanner_double_log.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

class ScannerApi : public ::testing::Test {
protected:
  ScannerApi() {
    mkdir(zu::values::ravlo_dir().c_str(), 0700);
    conf.scanner = zu_test::scanner_double_program();
    for (const char* name : {"clean", "x.virus", "y.cured", "z.virus", "n.multi"}) std::ofstream(dir / name) << "data";
  }
  ~ScannerApi() override { api.reset(); }
  bool wait_idle() {
    return zu_test::run_until([&] { return !api->scan_active(); });
  }
  bool has_call(const std::string& call) const {
    const std::vector<std::string>& calls = guard.pages->calls;
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }

  scanner_test::fresh_pages_t guard;
  zu_test::temp_dir_t dir;
  zu_test::env_guard_t home{"HOME", dir.path().c_str()};
  zu_test::scanner_double_log_t scanner_log{dir / "double.log"};
  zu::zu_conf_t conf{dir / "no-defaults.conf"};
  std::unique_ptr<zu::scanner_api_t> api{new zu::scanner_api_t(conf, guard.pages)};
};

}  // namespace

TEST_F(ScannerApi, EmptyPathListStartsNothing) {
  api->scan({}, true, false);
  EXPECT_FALSE(api->scan_active());
  EXPECT_TRUE(guard.pages->journal.empty());
  EXPECT_EQ(api->get_status(), zu::scanner_api_t::status_not_initialized);
}

// An automatic scan journals its start and each threat, lists every result, hands an
// untreated threat to the Results page first and then to the file actions.
TEST_F(ScannerApi, AutomaticScanRoutesResults) {
  api->cont();
  EXPECT_EQ(api->get_status(), zu::scanner_api_t::status_running);
  std::string const virus = dir / "x.virus";
  api->scan({dir / "clean", virus}, true, false);
  EXPECT_TRUE(api->scan_active());
  ASSERT_TRUE(wait_idle());
  const scanner_test::fake_pages_t& pages = *guard.pages;
  ASSERT_GE(pages.journal.size(), 2u);
  EXPECT_EQ(pages.journal[0].text, "Scanning started");
  EXPECT_EQ(pages.journal[0].kind, zu::notify::info);
  EXPECT_EQ(pages.journal[1].kind, zu::notify::threats_detected);
  EXPECT_EQ(pages.journal[1].text, "threat has been found " + virus + " - infected Test.Virus");
  EXPECT_EQ(pages.sounds, std::vector<zu::notify::notify_id>{zu::notify::threats_detected});
  EXPECT_EQ(pages.results.size(), 2u);
  auto const added = std::find(pages.calls.begin(), pages.calls.end(), "add_new:" + virus);
  auto const acted = std::find(pages.calls.begin(), pages.calls.end(), "action:" + virus);
  ASSERT_NE(added, pages.calls.end());
  ASSERT_NE(acted, pages.calls.end());
  EXPECT_LT(added, acted);
  EXPECT_EQ(pages.finished, 1);
  // The child's own directory is always excluded.
  EXPECT_EQ(scanner_log.lines("in:").at(0), "-" + zu::values::ravlo_dir());
}

TEST_F(ScannerApi, CuredThreatDoesNotReachResultsPage) {
  std::string const cured = dir / "y.cured";
  api->scan({cured}, false, false);
  ASSERT_TRUE(wait_idle());
  ASSERT_EQ(guard.pages->results.size(), 1u);
  EXPECT_EQ(guard.pages->results[0].action, "cured");
  EXPECT_TRUE(guard.pages->new_results.empty());
  EXPECT_FALSE(has_call("action:" + cured));  // manual scan
}

TEST_F(ScannerApi, AddingWithoutScanStartsAManualScan) {
  std::string const virus = dir / "z.virus";
  api->add_to_current_scan({virus});
  ASSERT_TRUE(wait_idle());
  EXPECT_TRUE(has_call("add_new:" + virus));
  EXPECT_FALSE(has_call("action:" + virus));
  EXPECT_TRUE(guard.pages->journal_has("Scanning started"));
}

// The added batch ends with a second empty line; the first ends the scan, and the added
// results still reach the pages.
TEST_F(ScannerApi, AddedBatchDuringScanIsSentAndReported) {
  api->scan({dir / "clean"}, false, false);
  api->add_to_current_scan({dir / "more"});
  ASSERT_TRUE(zu_test::run_until([&] { return guard.pages->results.size() == 2; }));
  std::vector<std::string> const in = scanner_log.lines("in:");
  std::vector<std::string> const batch(in.end() - 4, in.end());
  EXPECT_EQ(batch, (std::vector<std::string>{dir / "clean", "", dir / "more", ""}));
}

// Quitting during a pause must not leave a stopped scanner behind: the child continues
// and then ends.
TEST_F(ScannerApi, TerminateWhilePausedEndsTheChild) {
  api->cont();
  api->pause();
  EXPECT_EQ(api->get_status(), zu::scanner_api_t::status_paused);
  int const pid = api->get_pid();
  ASSERT_GT(pid, 0);
  api->terminate();
  EXPECT_TRUE(zu_test::run_until([&] { return kill(pid, 0) != 0; }));
  EXPECT_NE(api->get_status(), zu::scanner_api_t::status_paused);
}

// Stopping a scan replaces the child: "Scanning terminated", and no "finished" summary.
TEST_F(ScannerApi, RestartDuringScanReportsTermination) {
  api->cont();
  api->scan({dir / "clean"}, false, false);
  int const old_pid = api->get_pid();
  api->restart();
  EXPECT_NE(api->get_pid(), old_pid);
  ASSERT_TRUE(zu_test::run_until([&] { return guard.pages->terminated >= 1; }));
  EXPECT_TRUE(guard.pages->journal_has("Scanning terminated"));
  EXPECT_EQ(guard.pages->finished, 0);
  EXPECT_FALSE(api->scan_active());
  EXPECT_EQ(api->get_status(), zu::scanner_api_t::status_running);
}

// Only the exact word "Ignore" makes the child ignore a kind; settings stored during a
// scan reach the child after the batch end.
TEST_F(ScannerApi, SettingsFollowTheConfiguration) {
  conf.scanner_action_adware = "ignore";
  conf.scanner_action_jokes = "Ignore";
  api->cont();
  int const first = api->get_pid();
  auto count_arg = [&](const std::string& arg) {
    std::vector<std::string> const args = scanner_log.lines("arg:");
    return std::count(args.begin(), args.end(), arg);
  };
  ASSERT_TRUE(zu_test::run_until([&] { return count_arg("--") == 1; }));
  EXPECT_EQ(count_arg("-adwi"), 0);
  EXPECT_EQ(count_arg("-joki"), 1);
  api->scan({dir / "clean"}, false, false);
  conf.scanner_check_archives = true;
  conf.stored_signal();  // as storing the settings does
  EXPECT_EQ(api->get_pid(), first);
  ASSERT_TRUE(wait_idle());
  EXPECT_NE(api->get_pid(), first);
  EXPECT_TRUE(zu_test::run_until([&] { return count_arg("-ar") == 1; }));
}

// A scan whose child fails ends as a stopped scan with the failure, never as a
// finished scan that found nothing; a child that fails while nothing was asked only
// says what happened.
TEST_F(ScannerApi, FailedChildEndsTheScanAsTerminated) {
  struct row_t {
    const char* name;
    bool missing_program;
    std::vector<std::string> paths;  // none: no scan was asked
    const char* exit_status;
  } const rows[] = {
      {"Killed", false, {"/signal/9"}, "Error: Scanner received signal Killed(9)"},
      {"ExitStatus3", false, {"/stderr/no bases", "/exit/3"}, "Error: Scanner exited with status 3: no bases"},
      {"ProgramMissing", true, {"/clean"}, "Error: cannot start the scanner "},
      {"ProgramMissingNothingAsked", true, {}, "Error: cannot start the scanner "},
  };
  for (const row_t& row : rows) {
    SCOPED_TRACE(row.name);
    guard.pages->journal.clear();
    guard.pages->finished = 0;
    guard.pages->terminated = 0;
    conf.scanner = row.missing_program ? std::string(dir / "no-such-scanner") : zu_test::scanner_double_program();
    api.reset(new zu::scanner_api_t(conf, guard.pages));
    testing::internal::CaptureStderr();
    api->cont();
    if (!row.paths.empty()) api->scan(row.paths, false, false);
    bool const ended = zu_test::run_until([&] { return guard.pages->terminated >= 1; });
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended);
    EXPECT_FALSE(api->scan_active());
    EXPECT_EQ(api->get_exit_status().find(row.exit_status), 0u) << api->get_exit_status();
    EXPECT_TRUE(guard.pages->journal_has(row.exit_status));
    EXPECT_EQ(guard.pages->finished, 0) << "a failed scan was summarised as finished";
    EXPECT_EQ(guard.pages->journal_has("Scanning terminated"), !row.paths.empty());
    EXPECT_FALSE(guard.pages->journal_has("unknown scanner error"));
  }
}

// Threat names are listed in entry order; one already contained in the list is left out.
TEST_F(ScannerApi, ThreatNamesSkipRepeatsAndContainedNames) {
  std::string const archive = dir / "n.multi";
  api->scan({archive}, false, false);
  ASSERT_TRUE(wait_idle());
  EXPECT_TRUE(guard.pages->journal_has("threat has been found " + archive + " - infected Long.Name, Other"));
}

// A folder the scan may not read is passed over by the scanner in silence; finding
// nothing there must not read as clean. Each such folder is journalled once as an error,
// and the scan's end carries a note that keeps its summary from saying "clean".
TEST_F(ScannerApi, UnreadableFoldersAreJournalledAndKeepTheEndFromSayingClean) {
  if (getuid() == 0) GTEST_SKIP() << "root reads every folder";
  std::string const locked = dir / "locked", outer = dir / "outer", inner = dir / "outer/inner";
  for (const std::string& folder : {locked, outer, inner}) ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  std::ofstream(locked + "/a.virus") << "x";
  std::ofstream(inner + "/b.virus") << "x";
  std::ofstream(outer + "/clean") << "x";
  ASSERT_EQ(chmod(locked.c_str(), 0), 0);
  ASSERT_EQ(chmod(inner.c_str(), 0), 0);
  api->scan({locked, outer, locked}, false, false);
  bool const idle = wait_idle();
  chmod(locked.c_str(), 0700);
  chmod(inner.c_str(), 0700);
  ASSERT_TRUE(idle);

  std::vector<std::string> errors;
  for (const auto& entry : guard.pages->journal)
    if (entry.kind == zu::notify::errors) errors.push_back(entry.text);
  std::sort(errors.begin(), errors.end());
  std::string const said = "this folder could not be read and was not scanned: ";
  EXPECT_EQ(errors, (std::vector<std::string>{said + locked, said + inner}));
  EXPECT_EQ(guard.pages->finished, 1);
  EXPECT_EQ(api->get_exit_status(), "Some folders could not be read: see the Journal.");
  // The journal says so before the end of the scan.
  auto const first_error = std::find(guard.pages->calls.begin(), guard.pages->calls.end(), "journal:" + said + locked);
  auto const finished = std::find(guard.pages->calls.begin(), guard.pages->calls.end(), "finished");
  EXPECT_LT(first_error, finished);

  // The next scan of readable folders starts clean again.
  guard.pages->journal.clear();
  api->scan({dir / "clean"}, false, false);
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(api->get_exit_status(), "");
  for (const auto& entry : guard.pages->journal) EXPECT_NE(entry.kind, zu::notify::errors) << entry.text;
}
