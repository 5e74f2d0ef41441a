/*
 * Tests the logger's signal-safe path and the fatal-signal helpers. log_signal_safe must give the
 * same head as an ordinary line (local time, ident and padded level), obey the threshold, and
 * write once per descriptor even when two sinks share stderr. The fatal-signal tests run in a
 * death-test child. That child installs a handler that calls log_fatal_signal and exits with the
 * signal number, so the test can check the alert line and, when asked, a trace of addresses.
 */
#include "common/zu_log.h"
#include "common/zu_log_signal.h"
#include "common/zu_time.h"
#include "test_support/env_guard.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <regex>

#include <unistd.h>

namespace {

std::string const head_pattern = R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d \[ravlo-zu\])";

TEST(LogSignalSafe, LineMatchesTheOrdinaryHeadAndLocalTime) {
  // A zone with a fixed offset and no daylight rule makes local time a constant shift from UTC, so
  // the expected stamp does not depend on the machine's zone.
  const zu_test::zone_guard_t zone("JST-9");
  zu_test::temp_dir_t dir;
  zu::logger_t logger(zu::log_t::create(dir / "f.log", "ravlo-zu"), zu::level_alert, "", "ravlo-zu");
  logger.log(zu::level_alert, "ordinary");  // also refreshes the zone offset
  // Taking the time on both sides of the call lets the check pass when the second ticks over in
  // between.
  long const before = static_cast<long>(std::time(nullptr));
  logger.log_signal_safe(zu::level_alert, "from a handler");
  long const after = static_cast<long>(std::time(nullptr));
  // Info ranks above the alert threshold, so this line must be dropped; matching the whole rest of
  // the file against one line proves it.
  logger.log_signal_safe(zu::level_info, "too verbose");
  std::string const text = zu_test::read_file(dir / "f.log");
  std::string const second = text.substr(text.find('\n') + 1);
  // The stamp is 20 characters: 10 for the date, a blank, 8 for the time and the trailing blank of
  // the format.
  std::string const stamp = second.substr(0, 20);
  EXPECT_TRUE(stamp == zu_utils::get_format_local_time("%Y/%m/%d %H:%M:%S ", before) ||
              stamp == zu_utils::get_format_local_time("%Y/%m/%d %H:%M:%S ", after))
      << second;
  EXPECT_TRUE(std::regex_match(second, std::regex(head_pattern + "alert   : from a handler\n"))) << second;
}

TEST(LogSignalSafe, SameDescriptorIsWrittenOnce) {
  zu::logger_t logger(zu::log_t::console_log_instance(), zu::level_alert, "", "ravlo-zu");
  logger.add_log(zu::log_t::create("console", "ravlo-zu"));
  testing::internal::CaptureStderr();
  logger.log_signal_safe(zu::level_message, "once");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "once\n");
}

extern "C" void fatal_handler(int signal_number) {
  zu::log_fatal_signal(signal_number, true);
  // _exit skips atexit handlers and stream flushing, which are not async-signal-safe. The exit
  // code tells EXPECT_EXIT that the handler ran.
  _exit(signal_number);
}

void crash_with_handler(int signal_number) {
  // Verbose lets the trace lines through in the child; the change dies with the child process.
  zu::logger_t::default_logger_instance().threshold = zu::level_verbose;
  zu::prepare_fatal_signal_log();
  struct sigaction action {};
  action.sa_handler = fatal_handler;
  // An empty mask blocks no other signal while the handler runs.
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
  raise(signal_number);
}

TEST(LogFatalSignal, HandlerLogsSignalAndTrace) {
  EXPECT_EXIT(crash_with_handler(SIGILL), ::testing::ExitedWithCode(SIGILL),
              "alert   : recieved signal Illegal instruction\\(4\\)\n.*verbose : TRACE:\n.*\\[0x[0-9a-f]+\\]\n");
}

TEST(LogFatalSignal, NoTraceUnlessAsked) {
  zu::logger_t::default_logger_instance().threshold = zu::level_verbose;
  testing::internal::CaptureStderr();
  // With false no trace follows, so the capture must hold exactly the alert line.
  zu::log_fatal_signal(SIGBUS, false);
  std::string const err = testing::internal::GetCapturedStderr();
  // The threshold goes back to alert, the start value that LogDefault checks.
  zu::logger_t::default_logger_instance().threshold = zu::level_alert;
  EXPECT_TRUE(std::regex_match(err, std::regex(head_pattern + "alert   : recieved signal Bus error\\(7\\)\n"))) << err;
}

}  // namespace
