#include "scanner/console_scanner.h"

#include "common/tests/main_loop.h"
#include "scanner/tests/fake_pages.h"
#include "test_support/env_guard.h"
#include "test_support/scanner_double_log.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

using zu::console_scanner_t;

namespace {

// A console scanner played by the double, logging into a temp dir.
class ConsoleScanner : public ::testing::Test {
protected:
  ConsoleScanner() {
    settings = console_scanner_t::default_settings();
    settings.program = zu_test::scanner_double_program();
  }

  void make(const console_scanner_t::settings_t& s) {
    scanner.reset(new console_scanner_t(
        [this](const std::string& chunk) {
          chunks.push_back(chunk);
          output += chunk;
        },
        s, *guard.pages));
    scanner->finished_signal.connect([this] { ++finished; });
    scanner->error_signal.connect([this](const std::string& text) { errors.push_back(text); });
  }
  bool wait_output(const std::string& text) {
    return zu_test::run_until([&] { return output.find(text) != std::string::npos; });
  }
  std::vector<std::string> input_lines() { return scanner_log.lines("in:"); }

  scanner_test::fresh_pages_t guard;
  zu_test::temp_dir_t dir;
  zu_test::env_guard_t home{"HOME", dir.path().c_str()};
  zu_test::scanner_double_log_t scanner_log{dir / "double.log"};
  console_scanner_t::settings_t settings;
  std::unique_ptr<console_scanner_t> scanner;
  std::vector<std::string> chunks;
  std::string output;
  int finished = 0;
  std::vector<std::string> errors;
};

}  // namespace

TEST(ConsoleScannerArguments, FollowTheSettings) {
  struct row_t {
    const char* name;
    console_scanner_t::settings_t settings;
    std::vector<std::string> expected;
  };
  console_scanner_t::settings_t base;
  base.program = "/p";
  base.ini_path = "/i.ini";
  console_scanner_t::settings_t cure = base;
  cure.cure = true;
  cure.agent_address = "unix:/a";
  cure.check_archives = cure.ignore_adware = true;  // a cure run sends neither
  console_scanner_t::settings_t all = base;
  all.check_archives = all.ignore_adware = all.ignore_dialers = all.ignore_hacktools = all.ignore_jokes =
      all.ignore_riskware = true;
  const row_t rows[] = {
      {"Plain", base, {"/p", "-ini=/i.ini", "-fl", "-ar-", "--"}},
      {"Cure", cure, {"/p", "-ini=/i.ini", "-fl", "-a=unix:/a", "-cu", "--"}},
      {"EveryFlag", all, {"/p", "-ini=/i.ini", "-fl", "-ar", "-adwi", "-dlsi", "-hcki", "-joki", "-rski", "--"}},
  };
  for (const row_t& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(console_scanner_t::arguments(row.settings), row.expected);
  }
}

TEST(ConsoleScannerSettings, EveryFieldCounts) {
  console_scanner_t::settings_t a, b;
  EXPECT_TRUE(a == b);
  b.ignore_dialers = true;
  EXPECT_FALSE(a == b);
  b = a;
  b.excluded_paths.push_back("/x");
  EXPECT_FALSE(a == b);
}

// The child gets its arguments as an argv, LANG=C, the exclusions first (only the outer
// of two nested ones), then the batch; its report reaches the output function.
TEST_F(ConsoleScanner, RunsABatch) {
  ASSERT_EQ(mkdir((dir / "ex").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((dir / "ex/inner").c_str(), 0700), 0);
  settings.excluded_paths = {dir / "ex/inn*", dir / "e?"};
  settings.agent_address = "a b; touch " + (dir / "injected");
  make(settings);
  scanner->scan("  /data/one file  ");
  scanner->end();
  ASSERT_TRUE(wait_output("/data/one file - Ok\n\n"));
  EXPECT_EQ(output.find("banner"), 0u + std::string("Test scanner ").size());
  EXPECT_EQ(scanner_log.lines("arg:"),
            (std::vector<std::string>{zu_test::scanner_double_program(), "-ini=" + settings.ini_path, "-fl",
                                      "-a=" + settings.agent_address, "-ar-", "--"}));
  EXPECT_EQ(scanner_log.lines("env:"), std::vector<std::string>{"LANG=C"});
  EXPECT_EQ(input_lines(), (std::vector<std::string>{"-" + (dir / "ex"), "/data/one file", ""}));
  struct stat st;
  EXPECT_NE(stat((dir / "injected").c_str(), &st), 0);
}

// One path is one line: nothing may add a second path, end the batch or exclude.
TEST_F(ConsoleScanner, RefusesPathsThatWouldNotStayOneLine) {
  make(settings);
  // A line break at an end is only white space and is trimmed away.
  for (const char* path : {"/a\n/etc", "   ", "-/home", "/b\n"}) scanner->scan(path);
  scanner->scan("/ok");
  scanner->end();
  ASSERT_TRUE(wait_output("/ok - Ok\n\n"));
  EXPECT_EQ(input_lines(), (std::vector<std::string>{"/b", "/ok", ""}));
}

TEST_F(ConsoleScanner, RestartsOnlyForChangedSettings) {
  make(settings);
  int const first = scanner->get_pid();
  scanner->set_settings(settings);
  EXPECT_EQ(scanner->get_pid(), first);
  settings.ignore_dialers = true;
  scanner->set_settings(settings);
  EXPECT_NE(scanner->get_pid(), first);
  EXPECT_TRUE(scanner->get_settings() == settings);
  scanner->scan("/x");
  scanner->end();
  ASSERT_TRUE(wait_output("/x - Ok\n\n"));
}

// A child that fails says how: a start that failed names the program and the reason,
// an exit status is an exit status (not the signal of the same number) with the last
// line of the child's error output, and the failure is told before the open batch is
// closed.
TEST_F(ConsoleScanner, FailedChildIsReportedWithWhatHappened) {
  std::string const missing = dir / "no-such-scanner";
  std::string const not_executable = dir / "not-executable";
  std::ofstream(not_executable) << "#!/bin/sh\n";
  chmod(not_executable.c_str(), 0644);
  struct row_t {
    const char* name;
    std::string program;  // the double when empty
    std::vector<std::string> paths;
    std::string expected;
  } const rows[] = {
      {"ProgramMissing", missing, {}, "Error: cannot start the scanner " + missing + ": No such file or directory"},
      {"ProgramNotExecutable",
       not_executable,
       {},
       "Error: cannot start the scanner " + not_executable + ": Permission denied"},
      {"ExitStatus1WithItsLastWords",
       "",
       {"/stderr/loading the bases", "/stderr/cannot open the bases", "/exit/1"},
       "Error: Scanner exited with status 1: cannot open the bases"},
      {"ExitStatus255", "", {"/exit/255"}, "Error: Scanner exited with status 255"},
  };
  for (const row_t& row : rows) {
    SCOPED_TRACE(row.name);
    guard.pages->journal.clear();
    errors.clear();
    output.clear();
    finished = 0;
    console_scanner_t::settings_t s = settings;
    if (!row.program.empty()) s.program = row.program;
    std::string output_at_error = "none";
    testing::internal::CaptureStderr();
    make(s);
    scanner->error_signal.connect([&](const std::string&) { output_at_error = output; });
    for (const std::string& path : row.paths) scanner->scan(path);
    bool const ended = zu_test::run_until([&] { return finished == 1; });
    std::string const passed_on = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended);
    EXPECT_EQ(errors, std::vector<std::string>{row.expected});
    ASSERT_EQ(guard.pages->journal.size(), 1u);
    EXPECT_EQ(guard.pages->journal[0].text, row.expected);
    EXPECT_EQ(guard.pages->journal[0].source, "Zulan");
    EXPECT_EQ(guard.pages->journal[0].kind, zu::notify::errors);
    EXPECT_EQ(output_at_error.find("\n\n"), std::string::npos) << "the batch was closed before the failure was told";
    // The closing text closes any open record.
    EXPECT_EQ(output.substr(output.size() - 2), "\n\n");
    if (row.expected.find("bases") != std::string::npos) {  // it still reaches the panel's own error output
      EXPECT_NE(passed_on.find("loading the bases\ncannot open the bases\n"), std::string::npos) << passed_on;
    }
  }
}

TEST_F(ConsoleScanner, KilledChildIsReportedWithTheSignal) {
  make(settings);
  scanner->scan("/signal/9");
  ASSERT_TRUE(zu_test::run_until([&] { return finished == 1; }));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::string("Error: Scanner received signal ") + strsignal(9) + "(9)");
  EXPECT_TRUE(guard.pages->journal_has(errors[0]));
  EXPECT_EQ(scanner->get_pid(), -1);
  scanner->pause();  // no child: no signal, no failure
  scanner->cont();
}

TEST_F(ConsoleScanner, TerminatedChildIsNoError) {
  make(settings);
  scanner->terminate();
  EXPECT_EQ(scanner->get_pid(), -1);
  ASSERT_TRUE(zu_test::run_until([&] { return finished == 1; }));
  EXPECT_TRUE(guard.pages->journal.empty());
  EXPECT_TRUE(errors.empty());
  // The next write finds no child and starts one.
  scanner->scan("/again");
  scanner->end();
  ASSERT_TRUE(wait_output("/again - Ok\n\n"));
}

// A child that ended by itself is replaced at the next write, which is sent again.
TEST_F(ConsoleScanner, WriteToEndedChildRestartsIt) {
  make(settings);
  scanner->scan("/exit/0");
  ASSERT_TRUE(zu_test::run_until([&] { return finished == 1; }));
  EXPECT_TRUE(guard.pages->journal.empty());
  scanner->scan("/after");
  scanner->end();
  ASSERT_TRUE(wait_output("/after - Ok\n\n"));
}

TEST_F(ConsoleScanner, LargeOutputArrivesInBoundedChunksInOrder) {
  make(settings);
  scanner->scan("/lines/2000");
  scanner->end();
  std::ostringstream expected;
  for (int i = 0; i < 2000; ++i) expected << "/line/" << i << " - Ok\n";
  expected << "\n";
  ASSERT_TRUE(wait_output(expected.str()));
  EXPECT_GT(chunks.size(), 2u);
  for (const std::string& chunk : chunks) EXPECT_LE(chunk.size(), 4095u);
}

TEST_F(ConsoleScanner, PausedChildSendsNothingUntilContinued) {
  make(settings);
  scanner->scan("/first");
  ASSERT_TRUE(wait_output("/first - Ok\n"));
  scanner->pause();
  std::string const before = output;
  scanner->scan("/second");
  zu_test::run_for(std::chrono::milliseconds(300));
  EXPECT_EQ(output, before);
  scanner->cont();
  ASSERT_TRUE(wait_output("/second - Ok\n"));
}

// Far more input than a pipe holds, written while the child is stopped, must not block
// the caller (the GTK thread); after Continue every path reaches the child in order.
TEST_F(ConsoleScanner, WritesToAPausedChildNeverBlock) {
  make(settings);
  scanner->scan("/first");
  ASSERT_TRUE(wait_output("/first - Ok\n"));
  scanner->pause();
  std::string const padding(200, 'p');
  int const count = 2000;  // about 400 KiB
  for (int i = 0; i < count; ++i) scanner->scan("/queued/" + std::to_string(i) + "/" + padding);
  scanner->end();
  scanner->cont();
  ASSERT_TRUE(wait_output("/queued/" + std::to_string(count - 1) + "/" + padding + " - Ok\n"));
  std::vector<std::string> const lines = input_lines();
  ASSERT_GE(lines.size(), static_cast<std::size_t>(count + 1));
  std::size_t const first = lines.size() - count - 1;
  for (int i = 0; i < count; ++i) ASSERT_EQ(lines[first + i], "/queued/" + std::to_string(i) + "/" + padding);
  EXPECT_EQ(lines.back(), "");
}

// The last records of a child that ends may still be in the pipe when its exit is
// handled; they must reach the output function before the closing text.
TEST_F(ConsoleScanner, OutputWrittenBeforeExitIsNotLost) {
  make(settings);
  scanner->scan("/lines/500");
  scanner->scan("/exit/0");
  ASSERT_TRUE(zu_test::run_until([&] { return finished == 1; }));
  std::string::size_type const last = output.find("/line/499 - Ok\n");
  ASSERT_NE(last, std::string::npos);
  EXPECT_EQ(output.substr(output.size() - 2), "\n\n");
}
