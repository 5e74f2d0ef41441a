/*
 * Exercises LogClass's formatting, thresholds, naming by assignment, the err_* helpers, console
 * echo, facility checks and the local-record callback. Records are observed through SyslogCapture,
 * which swaps the syslog writer so each record arrives as a priority and a message. ThreadPrefix
 * supplies the "[thread id] " start that every record carries. Tests that write to syslog build
 * the capture before logging, so nothing escapes to the system log.
 */
#include "log/LogClass.h"
#include "log/Logger.h"
#include "log/RvNDC.h"
#include "log/tests/SyslogCapture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdarg>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <regex>
#include <string>
#include <thread>

using log4cxx::Level;

namespace {

// Expects exactly one record. When there is none it returns an empty string instead of indexing an
// empty vector, so a failed count shows up as one clear failure.
std::string OnlyMessage(SyslogCapture const& capture) {
  auto const records = capture.Records();
  EXPECT_EQ(1u, records.size());
  return records.empty() ? std::string() : records[0].message;
}

TEST(LogClass, WarningGoesToSyslogWithMailFacility) {
  SyslogCapture capture;
  LogClass logger("ipc");
  logger.forcedLog(Level::WARN, "connection lost");
  auto const records = capture.Records();
  ASSERT_EQ(1u, records.size());
  // 20 is the mail facility 16 combined with WARN's syslog priority 4.
  EXPECT_EQ(20, records[0].priority);
  EXPECT_EQ(ThreadPrefix() + "ipc WARN connection lost", records[0].message);
}

TEST(LogClass, RecordCarriesTheThreadsContextWhileItLives) {
  SyslogCapture capture;
  LogClass logger("ipc");
  {
    RvNDC context("session 7");
    logger.forcedLog(Level::ERROR, "refused");
    EXPECT_EQ(ThreadPrefix() + "ipc ERROR session 7 refused", OnlyMessage(capture));

    // Another thread never made a context and prints none.
    capture.Clear();
    // The prefix must be taken inside the worker, because ThreadPrefix reads pthread_self of the
    // calling thread. The worker's RvNDC stack is its own and empty, so no "session 7" appears.
    std::string other_prefix;
    std::thread([&] {
      other_prefix = ThreadPrefix();
      logger.forcedLog(Level::ERROR, "refused");
    }).join();
    EXPECT_EQ(other_prefix + "ipc ERROR refused", OnlyMessage(capture));
  }
  // The guard was destroyed at the closing brace and popped "session 7", so the same thread now
  // prints no context.
  capture.Clear();
  logger.forcedLog(Level::ERROR, "refused");
  EXPECT_EQ(ThreadPrefix() + "ipc ERROR refused", OnlyMessage(capture));
}

TEST(LogClass, AssignmentDerivesAHierarchicalName) {
  struct {
    char const* base;
    char const* name;
    char const* derived;
  } const rows[] = {
      {"ipc", "", "ipc"},
      {"ipc", "pool", "ipc.pool"},
      {"ipc", "ipc.pool", "ipc.pool"},  // derived already: assigning again changes nothing
      {"", "pool", "pool"},
      {"ipc", "pipc", "ipc.pipc"},  // the base's name must begin the name, not just occur in it
  };
  // Each row builds fresh loggers, so a name derived in one row cannot carry into the next. The
  // "pipc" row shows that text containing the base name is not enough to count as derived.
  SyslogCapture capture;
  for (auto const& row : rows) {
    SCOPED_TRACE(std::string(row.base) + " <- " + row.name);
    LogClass base(row.base);
    LogClass logger(row.name);
    logger = base;
    capture.Clear();
    logger.forcedLog(Level::WARN, "x");
    EXPECT_EQ(ThreadPrefix() + row.derived + " WARN x", OnlyMessage(capture));
  }
}

TEST(LogClass, AssignmentCopiesThresholdAndFacility) {
  LogClass base("ipc");
  // 128 is the shifted local0 code. The threshold becomes ERROR, which assignment must carry over
  // along with the facility.
  base.Initialize(nullptr, Level::ERROR, 128, false, false, "");
  LogClass logger("pool");
  logger = base;
  EXPECT_TRUE(logger.isErrorEnabled());
  EXPECT_FALSE(logger.isWarnEnabled());
  SyslogCapture capture;
  logger.forcedLog(Level::ERROR, "x");
  auto const records = capture.Records();
  ASSERT_EQ(1u, records.size());
  // local0 (128) combined with ERROR's priority 3.
  EXPECT_EQ(128 | 3, records[0].priority);
  EXPECT_EQ(ThreadPrefix() + "ipc.pool ERROR x", records[0].message);
}

TEST(LogClass, SetBaseWithRejectedLevelKeepsWhatItCopied) {
  LogClass base("ipc");
  base.SetSyslogLevel(Level::ERROR);
  LogClass logger("pool");
  // "loud" is not a level name. The threshold the logger already copied from base (ERROR) stays,
  // so WARN is off. The valid "info" that follows then replaces it.
  EXPECT_THROW(logger.SetBase(base, "loud"), std::invalid_argument);
  EXPECT_FALSE(logger.isWarnEnabled());
  logger.SetBase(base, "info");
  EXPECT_TRUE(logger.isInfoEnabled());
  EXPECT_FALSE(logger.isDebugEnabled());
}

TEST(LogClass, GetLoggerMakesIndependentLoggers) {
  // getLogger builds a new object on every call. Changing one threshold leaves the other at the
  // default, which admits DEBUG.
  auto first = log4cxx::Logger::getLogger("ipc");
  auto second = log4cxx::Logger::getLogger("ipc");
  ASSERT_TRUE(first && second);
  EXPECT_NE(first.get(), second.get());
  // "quiet" maps to OFF, which refuses even FATAL.
  first->SetSyslogLevel(std::string("quiet"));
  EXPECT_FALSE(first->isFatalEnabled());
  EXPECT_TRUE(second->isDebugEnabled());
}

TEST(LogClass, LogFormatsAndWritesOneRecord) {
  SyslogCapture capture;
  LogClass logger("ipc");
  EXPECT_TRUE(logger.log(Level::INFO, "%s has %d connections", "pool", 3));
  EXPECT_EQ(ThreadPrefix() + "ipc INFO pool has 3 connections", OnlyMessage(capture));
}

TEST(LogClass, LogLongerThanTheStackBufferIsWrittenWhole) {
  SyslogCapture capture;
  LogClass logger("ipc");
  std::string const long_text(3000, 'x');
  logger.log(Level::WARN, "%s", long_text.c_str());
  EXPECT_EQ(ThreadPrefix() + "ipc WARN " + long_text, OnlyMessage(capture));
}

// Packs the variadic arguments into a va_list for log_base. size is in and out: 0 asks for the
// default buffer. On overflow the call returns false, writes nothing and stores the bytes it
// needs.
bool Attempt(LogClass& logger, int& size, char const* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  bool const done = logger.log_base(Level::WARN, format, arguments, size);
  va_end(arguments);
  return done;
}

TEST(LogClass, LogBaseAsksForAnExactBufferOnce) {
  LogClass logger("ipc");
  std::string const long_text(3000, 'x');
  SyslogCapture capture;
  int size = 0;
  EXPECT_FALSE(Attempt(logger, size, "%s", long_text.c_str()));
  // 3001 is 3000 characters plus the terminating NUL. Passing that size back succeeds and writes
  // exactly one record.
  EXPECT_EQ(3001, size);
  EXPECT_TRUE(capture.Records().empty());
  EXPECT_TRUE(Attempt(logger, size, "%s", long_text.c_str()));
  EXPECT_EQ(1u, capture.Records().size());
}

TEST(LogClass, LogBelowThresholdWritesNothing) {
  SyslogCapture capture;
  LogClass logger("ipc");
  logger.SetSyslogLevel(std::string("alert"));
  // A record below the threshold still returns true, so a caller looping on false stops at once;
  // nothing is written.
  EXPECT_TRUE(logger.log(Level::DEBUG, "%s", "hidden"));
  EXPECT_TRUE(capture.Records().empty());
}

// err_ret has its own reduced formatter. Per these rows, %s, %i, %u and %% are understood. An
// unknown conversion like %d prints its letter and takes no argument, and a trailing % is dropped.
// ": " and the text of errno follow the message, at priority mail|ERROR.
TEST(LogClass, ErrRetUsesReducedFormattingAndErrno) {
  struct {
    char const* name;
    char const* format;
    char const* expected;  // before ": " and the text of ENOENT
  } const rows[] = {
      {"StringAndNumber", "cannot open %s (try %i)", "cannot open /no/such (try 5)"},
      {"UnknownConversion", "%d of %s", "d of /no/such"},  // %d takes no argument
      {"Percent", "100%% of %s", "100% of /no/such"},
      {"TrailingPercent", "%s %", "/no/such "},
  };
  SyslogCapture capture;
  LogClass logger("ipc");
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    capture.Clear();
    errno = ENOENT;
    // errno is set just before each call because the text is read from errno at that moment. Every
    // row gets the same two arguments; rows that use fewer leave 5 unread.
    logger.err_ret(row.format, "/no/such", 5);
    auto const records = capture.Records();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(16 | 3, records[0].priority);
    EXPECT_EQ(ThreadPrefix() + "ipc ERROR " + row.expected + ": " + std::strerror(ENOENT), records[0].message);
  }
}

TEST(LogClass, ErrRetFormatsUnsignedAndNullStrings) {
  SyslogCapture capture;
  LogClass logger("ipc");
  errno = EACCES;
  // UINT_MAX prints in full through %u, and a null char pointer prints as "(null)".
  logger.err_ret("%u %s", 4294967295u, static_cast<char const*>(nullptr));
  EXPECT_EQ(ThreadPrefix() + "ipc ERROR 4294967295 (null): " + std::strerror(EACCES), OnlyMessage(capture));
}

TEST(LogClass, ErrRetThroughSharedPointerCutsAt1023Characters) {
  SyslogCapture capture;
  auto logger = log4cxx::Logger::getLogger("ipc");
  std::string const long_text(2000, 'y');
  errno = ENOENT;
  LogClass::err_ret(&logger, "%s", long_text.c_str());
  // At 1023 characters the message is cut before ": " and the error text could be added, so
  // neither appears.
  EXPECT_EQ(ThreadPrefix() + "ipc ERROR " + long_text.substr(0, 1023), OnlyMessage(capture));

  capture.Clear();
  // With a FATAL threshold, err_ret's ERROR record is skipped. An empty shared_ptr and a null
  // pointer are both accepted and produce nothing.
  logger->SetSyslogLevel(Level::FATAL);
  LogClass::err_ret(&logger, "%s", "hidden");
  boost::shared_ptr<LogClass> empty;
  LogClass::err_ret(&empty, "%s", "nobody");
  LogClass::err_ret(nullptr, "%s", "nobody");
  EXPECT_TRUE(capture.Records().empty());
}

TEST(LogClassDeathTest, ErrSysExitsWithOne) {
  LogClass logger("ipc");
  EXPECT_EXIT(logger.err_sys("fatal %s", "x"), ::testing::ExitedWithCode(1), "");
  logger.SetSyslogLevel(Level::OFF);
  // Exit status 1 comes even when the OFF threshold keeps the record from being written.
  EXPECT_EXIT(logger.err_sys("not written"), ::testing::ExitedWithCode(1), "");
}

TEST(LogClassDeathTest, ErrDumpAborts) {
  LogClass logger("ipc");
  EXPECT_EXIT(logger.err_dump("fatal %s", "x"), ::testing::KilledBySignal(SIGABRT), "");
}

// Echo goes to stdout as the time, "[id] ", the name, the level, any context and the text. Syslog
// still receives both records.
TEST(LogClass, ConsoleEchoPrintsTheRecordWithTime) {
  SyslogCapture capture;
  LogClass logger("ipc");
  logger.SetPrintToConsole(true);
  ::testing::internal::CaptureStdout();
  logger.forcedLog(Level::WARN, "plain");
  {
    RvNDC context("ctx");
    logger.forcedLog(Level::WARN, "nested");
  }
  std::string const out = ::testing::internal::GetCapturedStdout();
  // asctime: "Wed Dec 16 22:15:40 2026" then the space that replaced its newline.
  std::string const time = "[A-Z][a-z][a-z] [A-Z][a-z][a-z] [ 0-9][0-9] [0-9:]+ [0-9]+ ";
  EXPECT_TRUE(std::regex_match(
      out, std::regex(time + "\\[[0-9]+\\] ipc WARN plain\n" + time + "\\[[0-9]+\\] ipc WARN ctx nested\n")))
      << out;
  EXPECT_EQ(2u, capture.Records().size());
}

TEST(LogClass, InvalidFacilityCodeIsRefusedBeforeAnyChange) {
  SyslogCapture capture;
  LogClass logger("ipc");
  // Each value throws before anything changes. ERROR is never applied, so DEBUG stays enabled and
  // the priority stays mail|WARN, which is 20.
  int const bad[] = {-8, 3, 192, 1 << 20};
  for (int facility : bad) {
    SCOPED_TRACE(facility);
    EXPECT_THROW(logger.Initialize(nullptr, Level::ERROR, facility, false, false, ""), std::invalid_argument);
  }
  EXPECT_TRUE(logger.isDebugEnabled());
  logger.forcedLog(Level::WARN, "x");
  EXPECT_EQ(20, capture.Records().at(0).priority);
}

// The fifth argument keeps the current settings, yet bad level and facility names are still
// refused. A valid pair returns true without changing the threshold. Without keep, "error" and
// "local3" (152) take effect.
TEST(LogClass, NamedInitializeChecksNamesEvenWhenKeeping) {
  LogClass logger("ipc");
  EXPECT_THROW(logger.Initialize(nullptr, "info", "Local9", false, true, ""), std::invalid_argument);
  EXPECT_THROW(logger.Initialize(nullptr, "loud", "Mail", false, true, ""), std::invalid_argument);
  EXPECT_TRUE(logger.Initialize(nullptr, "error", "Mail", false, true, ""));
  EXPECT_TRUE(logger.isDebugEnabled());  // kept
  EXPECT_TRUE(logger.Initialize(nullptr, "error", "local3", false, false, ""));
  EXPECT_FALSE(logger.isWarnEnabled());
  SyslogCapture capture;
  logger.forcedLog(Level::ERROR, "x");
  EXPECT_EQ(152 | 3, capture.Records().at(0).priority);
}

// m_local_callback returns the address of a slot pointer. slot_ and record_ are static because the
// callback is a captureless lambda. TearDown clears the callback so later tests cannot write into
// record_.
class SaveLocalLog : public ::testing::Test {
protected:
  void SetUp() override {
    slot_ = &record_;
    LogClass::m_local_callback = [] { return &slot_; };
  }
  void TearDown() override { LogClass::m_local_callback = nullptr; }
  static LogClass::LocalRecord* slot_;
  static LogClass::LocalRecord record_;
};
LogClass::LocalRecord* SaveLocalLog::slot_ = nullptr;
LogClass::LocalRecord SaveLocalLog::record_;

TEST_F(SaveLocalLog, FlagsChooseLastTextAndAccumulatedLines) {
  record_ = {};
  // 0x10 stores the text as the record's first field. With no 0x20 bit, nothing is added to
  // second.
  LogClass::SaveLocalLog(0x10, "first");
  EXPECT_EQ("first", record_.first);
  EXPECT_EQ("", record_.second);
  {
    RvNDC context("ctx");
    LogClass::SaveLocalLog(0x30, "second");
  }
  // 0x21 lacks 0x10, so first keeps "second". The 0x20 bit appends a line.
  LogClass::SaveLocalLog(0x20 | 0x01, "third");
  EXPECT_EQ("second", record_.first);
  std::string const time = "[A-Z][a-z][a-z] [A-Z][a-z][a-z] [ 0-9][0-9] [0-9:]+ [0-9]+";
  // Each appended line is the time, the thread's context if any, then the text, ended by "\r\n".
  EXPECT_TRUE(std::regex_match(record_.second, std::regex(time + " ctx second\r\n" + time + " third\r\n")))
      << record_.second;
}

// Three paths write nothing: a null slot, a callback returning null, and no callback at all.
TEST_F(SaveLocalLog, MissingCallbackOrSlotDoesNothing) {
  record_ = {};
  slot_ = nullptr;
  LogClass::SaveLocalLog(0x30, "lost");
  LogClass::m_local_callback = [] { return static_cast<LogClass::LocalRecord**>(nullptr); };
  LogClass::SaveLocalLog(0x30, "lost");
  LogClass::m_local_callback = nullptr;
  LogClass::SaveLocalLog(0x30, "lost");
  EXPECT_EQ("", record_.first);
  EXPECT_EQ("", record_.second);
}

}  // namespace
