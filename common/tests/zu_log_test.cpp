/*
 * Tests the logging core: level names and numbers, file, console, syslog and callback sinks, and
 * the logger that sends each line to its sinks. A logger holds a list of sinks, a threshold and a
 * prefix. log drops empty text and levels above the threshold, builds a head of local time, the
 * sink's ident and the padded level name (none at message level), and writes to each sink in turn.
 * The default logger is a process-wide object, so tests that change its threshold restore it
 * through threshold_guard_t.
 */
#include "common/zu_error.h"
#include "common/zu_log.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using zu::level_t;

// Keeps the default logger's threshold as a test found it.
class threshold_guard_t {
public:
  // The current threshold is saved before it is overwritten, so the destructor puts it back even
  // when a fatal assertion ends the test early.
  explicit threshold_guard_t(level_t level) : saved_(zu::logger_t::default_logger_instance().threshold) {
    zu::logger_t::default_logger_instance().threshold = level;
  }
  ~threshold_guard_t() { zu::logger_t::default_logger_instance().threshold = saved_; }

private:
  level_t saved_;
};

std::string const head_pattern = R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d \[ravlo-zu\])";

// Matching ignores case and accepts plural forms; warning is another name for alert.
TEST(LogLevel, NamesToLevels) {
  struct row {
    const char* name;
    level_t level;
  } const rows[] = {
      {"trace", zu::level_trace},     {"Trace", zu::level_trace},    {"DEBUG", zu::level_debug},
      {"verbose", zu::level_verbose}, {"info", zu::level_info},      {"warning", zu::level_alert},
      {"Warning", zu::level_alert},   {"warnings", zu::level_alert}, {"alert", zu::level_alert},
      {"ALERTS", zu::level_alert},    {"error", zu::level_error},    {"errors", zu::level_error},
      {"message", zu::level_message}, {"Quiet", zu::level_quiet},
  };
  for (auto const& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(zu::get_level_num(r.name), r.level);
  }
}

// An unknown name falls back to error and reports itself at error level. The report shows the name
// lower-cased, as the second row's expected text reads verbose.
TEST(LogLevel, UnknownNameGivesErrorAndIsLogged) {
  threshold_guard_t threshold(zu::level_error);
  struct row {
    const char* name;
    const char* logged;
  } const rows[] = {
      {"", "no such level name - \n"},
      // a trailing blank is not trimmed
      {"Verbose ", "no such level name - verbose \n"},
  };
  for (auto const& r : rows) {
    SCOPED_TRACE(r.name);
    testing::internal::CaptureStderr();
    EXPECT_EQ(zu::get_level_num(r.name), zu::level_error);
    std::string const err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(std::regex_match(err, std::regex(head_pattern + "error   : " + r.logged))) << err;
  }
}

// Message ranks below error, so the report is suppressed while the result is still error.
TEST(LogLevel, UnknownNameIsSilentBelowError) {
  threshold_guard_t threshold(zu::level_message);
  testing::internal::CaptureStderr();
  EXPECT_EQ(zu::get_level_num("nonsense"), zu::level_error);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Only 0, 1, 2, 4, 6, 8, 9 and 10 have names. The gaps and anything past trace give an empty
// string rather than failing.
TEST(LogLevel, LevelNames) {
  struct row {
    int level;
    const char* name;
  } const rows[] = {{0, "quiet"}, {1, "message"}, {2, "error"},   {3, ""},      {4, "alert"},  {5, ""},
                    {6, "info"},  {7, ""},        {8, "verbose"}, {9, "debug"}, {10, "trace"}, {11, ""}};
  for (auto const& r : rows) {
    SCOPED_TRACE(r.level);
    EXPECT_STREQ(zu::get_level_name(static_cast<level_t>(r.level)), r.name);
  }
}

// Each test gets a fresh temporary directory. path_ is declared after dir_ so that it is built
// from an initialized directory.
class LogFile : public ::testing::Test {
protected:
  zu_test::temp_dir_t dir_;
  std::string path_ = dir_ / "panel.log";
};

TEST_F(LogFile, LineHasTimeIdentAndPaddedLevel) {
  // The info threshold passes both lines, since alert ranks below info.
  zu::logger_t logger(zu::log_t::create(path_, "ravlo-zu"), zu::level_info, "", "other-ident");
  logger.log(zu::level_info, "started");
  logger.log(zu::level_alert, "careful");
  std::string const text = zu_test::read_file(path_);
  // The sink's own ident is printed, not the logger's.
  EXPECT_TRUE(
      std::regex_match(text, std::regex(head_pattern + "info    : started\n" + head_pattern + "alert   : careful\n")))
      << text;
}

// Message-level lines carry no head, so usage text reaches the file as plain output.
TEST_F(LogFile, MessageLevelHasNoHead) {
  zu::logger_t logger(zu::log_t::create(path_, "ravlo-zu"), zu::level_alert, "", "ravlo-zu");
  logger.log(zu::level_message, "Usage: ravlo-zu [options]");
  EXPECT_EQ(zu_test::read_file(path_), "Usage: ravlo-zu [options]\n");
}

// Empty text is dropped even at a level that passes the threshold.
TEST_F(LogFile, EmptyTextAndTooVerboseLinesWriteNothing) {
  zu::logger_t logger(zu::log_t::create(path_, "ravlo-zu"), zu::level_alert, "", "ravlo-zu");
  logger.log(zu::level_alert, "");
  logger.log(zu::level_info, "dropped");
  EXPECT_EQ(zu_test::read_file(path_), "");
}

TEST_F(LogFile, PrefixGoesBeforeText) {
  zu::logger_t logger(zu::log_t::create(path_, "ravlo-zu"), zu::level_alert, "pre: ", "ravlo-zu");
  logger.log(zu::level_message, "x");
  EXPECT_EQ(zu_test::read_file(path_), "pre: x\n");
}

// create() without a target gives a closed sink. The logger skips it and still writes to the sinks
// after it.
TEST_F(LogFile, ClosedSinkIsSkippedAndOthersStillWrite) {
  zu::logger_t logger(zu::log_t::create(), zu::level_alert, "", "ravlo-zu");
  logger.add_log(zu::log_t::create(path_, "ravlo-zu"));
  logger.log(zu::level_message, "still here");
  EXPECT_EQ(zu_test::read_file(path_), "still here\n");
}

TEST_F(LogFile, AppendsToAnExistingFile) {
  { std::ofstream(path_) << "old line\n"; }
  zu::logger_t logger(zu::log_t::create(path_, "ravlo-zu"), zu::level_alert, "", "ravlo-zu");
  logger.log(zu::level_message, "new line");
  EXPECT_EQ(zu_test::read_file(path_), "old line\nnew line\n");
}

// Unlike a closed sink, a null entry ends the line. The logger reports the null pointer on stderr,
// and the file sink added after it receives nothing.
TEST_F(LogFile, NullSinkStopsTheLineAndReportsOnStderr) {
  boost::shared_ptr<const zu::log_t> none;
  zu::logger_t logger(none, zu::level_alert, "", "ravlo-zu");
  logger.add_log(zu::log_t::create(path_, "ravlo-zu"));
  testing::internal::CaptureStderr();
  logger.log(zu::level_message, "lost");
  std::string const err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(std::regex_match(err, std::regex("log:.*zu_log\\.cpp:\\d+: error: 'Logs\\[i\\]\\.get\\(\\)' is null\n")))
      << err;
  EXPECT_EQ(zu_test::read_file(path_), "");
}

// Eight threads each write 200 lines of 200 characters. Every line read back must match the whole
// pattern, so any interleaving inside a line fails, and a count of 1600 shows none were lost.
TEST_F(LogFile, ConcurrentLinesNeverInterleave) {
  zu::logger_t logger(zu::log_t::create(path_, "ravlo-zu"), zu::level_alert, "", "ravlo-zu");
  std::string const line(200, 'x');
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) logger.log(zu::level_alert, line);
    });
  for (auto& t : threads) t.join();
  std::istringstream text(zu_test::read_file(path_));
  std::regex const expected(head_pattern + "alert   : " + line);
  int count = 0;
  for (std::string got; std::getline(text, got); ++count) ASSERT_TRUE(std::regex_match(got, expected)) << got;
  EXPECT_EQ(count, 8 * 200);
}

// The missing directory makes the open fail with ENOENT. The error text carries the path and
// strerror, and the sink stays disabled.
TEST_F(LogFile, UnopenableFileThrowsAndLeavesSinkClosed) {
  std::string const missing = dir_ / "no/such/dir/x.log";
  boost::shared_ptr<zu::log_t> sink = zu::log_t::create();
  try {
    sink->init(missing, "ravlo-zu");
    FAIL() << "no exception";
  } catch (zu::zu_error_t const& e) {
    EXPECT_EQ(std::string(e.what()),
              "cannot initialize log: cannot open file " + missing + " - " + std::strerror(ENOENT));
  }
  EXPECT_FALSE(sink->enabled());
}

// A second init switches the target: the first file stays empty while the second gets the line.
TEST_F(LogFile, ReinitClosesTheFirstTarget) {
  boost::shared_ptr<zu::log_t> sink = zu::log_t::create(path_, "ravlo-zu");
  std::string const second = dir_ / "second.log";
  sink->init(second, "ravlo-zu");
  zu::logger_t logger(sink, zu::level_alert, "", "ravlo-zu");
  logger.log(zu::level_message, "to second");
  EXPECT_EQ(zu_test::read_file(path_), "");
  EXPECT_EQ(zu_test::read_file(second), "to second\n");
}

// internal_print throws on a sink that was never initialized rather than writing nowhere.
TEST(LogSink, ClosedSinkRefusesToPrint) {
  boost::shared_ptr<zu::log_t> sink = zu::log_t::create();
  try {
    sink->internal_print("ravlo-zu", zu::level_alert, "x");
    FAIL() << "no exception";
  } catch (zu::zu_error_t const& e) {
    EXPECT_STREQ(e.what(), "log is not enabled!");
  }
}

// A target that starts with the word syslog selects syslog, even with more letters after it. A
// path whose last part is syslog is still a file. Console and file sinks expose a descriptor for
// signal-safe writes.
TEST(LogSink, TargetDecidesTheKind) {
  zu_test::temp_dir_t dir;
  struct row {
    const char* name;
    std::string target;
    bool console;
    bool has_fd;  // console and file sinks write to a descriptor, syslog does not
  } const rows[] = {
      {"Syslog", "syslog", false, false},
      {"SyslogWithLetters", "syslogd", false, false},
      {"FileNamedSyslog", dir / "syslog", false, true},
      {"Console", "console", true, true},
  };
  for (auto const& r : rows) {
    SCOPED_TRACE(r.name);
    boost::shared_ptr<zu::log_t> sink = zu::log_t::create(r.target, "ravlo-zu");
    EXPECT_TRUE(sink->enabled());
    EXPECT_EQ(sink->is_console(), r.console);
    EXPECT_EQ(sink->signal_safe_fd() >= 0, r.has_fd);
  }
}

// Only lower-case console means stderr; Console is a relative file name. The test therefore moves
// into the temporary directory to find the file, and restores the working directory before any
// expectation.
TEST(LogSink, CapitalConsoleIsAFileInTheWorkingDirectory) {
  zu_test::temp_dir_t dir;
  char saved[4096];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  boost::shared_ptr<zu::log_t> sink = zu::log_t::create("Console", "ravlo-zu");
  bool const is_file = access((dir / "Console").c_str(), F_OK) == 0;
  ASSERT_EQ(chdir(saved), 0);
  EXPECT_TRUE(is_file);
  EXPECT_FALSE(sink->is_console());
}

// Known facilities after the colon are silent. kern gets an alert naming it in upper case, and an
// empty name after the colon gives the same alert with nothing after the colon.
TEST(LogSink, SyslogFacilityNames) {
  threshold_guard_t threshold(zu::level_alert);
  struct row {
    const char* target;
    const char* warning;  // nullptr: none
  } const rows[] = {
      {"syslog", nullptr}, {"syslog:local3", nullptr}, {"syslog:daemon", nullptr}, {"syslog:kern", "KERN"},
      {"syslog:", ""},
  };
  for (auto const& r : rows) {
    SCOPED_TRACE(r.target);
    testing::internal::CaptureStderr();
    boost::shared_ptr<zu::log_t> sink = zu::log_t::create(r.target, "ravlo-zu-test");
    std::string const err = testing::internal::GetCapturedStderr();
    if (r.warning == nullptr) {
      EXPECT_EQ(err, "");
    } else {
      EXPECT_TRUE(std::regex_match(
          err, std::regex(head_pattern + "alert   : Wrong syslog facility specified: " + r.warning + "\n")))
          << err;
    }
  }
}

TEST(LogSink, CallbackGetsIdentLevelAndLine) {
  // received is static, so the lambda needs no capture.
  static std::vector<std::string> received;
  received.clear();
  boost::shared_ptr<zu::log_t> sink = zu::log_t::create();
  sink->init([](const std::string& text) { received.push_back(text); }, "cb");
  zu::logger_t logger(sink, zu::level_trace, "", "ravlo-zu");
  { zu::tracer_t trace(logger, "scope"); }
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0], "cb trace scope =>");
  EXPECT_EQ(received[1], "cb trace scope <=");
  // dinit turns the sink off.
  sink->dinit();
  EXPECT_FALSE(sink->enabled());
}

TEST(LogConsole, ConfiguredConsoleSinkWritesEachLineOnce) {
  // Start-up adds the configured sink beside the console sink that is always there.
  zu::logger_t logger(zu::log_t::console_log_instance(), zu::level_alert, "", "ravlo-zu");
  // Both sinks write to stderr, yet the capture holds one line: the logger writes once per
  // descriptor.
  logger.add_log(zu::log_t::create("console", "ravlo-zu"));
  testing::internal::CaptureStderr();
  logger.log(zu::level_alert, "once");
  std::string const err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(std::regex_match(err, std::regex(head_pattern + "alert   : once\n"))) << err;
}

// A console sink and a file sink each receive the identical formatted line.
TEST(LogConsole, ConsoleAndFileBothGetTheLine) {
  zu_test::temp_dir_t dir;
  zu::logger_t logger(zu::log_t::console_log_instance(), zu::level_info, "", "ravlo-zu");
  logger.add_log(zu::log_t::create(dir / "f.log", "ravlo-zu"));
  testing::internal::CaptureStderr();
  logger.log(zu::level_info, "both");
  std::string const err = testing::internal::GetCapturedStderr();
  std::regex const line(head_pattern + "info    : both\n");
  EXPECT_TRUE(std::regex_match(err, line)) << err;
  EXPECT_TRUE(std::regex_match(zu_test::read_file(dir / "f.log"), line));
}

// The default logger and the console sink are single instances: repeated calls give the same
// object, and the logger starts at alert.
TEST(LogDefault, StartsOnTheConsoleAtAlert) {
  zu::logger_t& logger = zu::logger_t::default_logger_instance();
  EXPECT_EQ(&logger, &zu::logger_t::default_logger_instance());
  EXPECT_EQ(logger.threshold, zu::level_alert);
  EXPECT_EQ(zu::log_t::console_log_instance(), zu::log_t::console_log_instance());
  EXPECT_TRUE(zu::log_t::console_log_instance()->is_console());
}

}  // namespace
