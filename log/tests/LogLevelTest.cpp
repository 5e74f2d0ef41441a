/*
 * Checks how levels and facilities are named and mapped. Level names map to thresholds without
 * regard to case. Syslog priorities map back to levels, and facility names map to shifted facility
 * codes. The tests also cover the label and priority each level puts in a record and which levels
 * a threshold admits. Rejections are std::invalid_argument carrying fixed texts that list the
 * accepted names.
 */
#include "log/LogClass.h"
#include "log/detail/LogClassPimpl.h"
#include "log/tests/SyslogCapture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using log4cxx::Level;

namespace {

// level -1 marks a name that must be rejected.
struct NameRow {
  char const* name;
  int level;  // -1: rejected
};

TEST(LogLevel, NamesMapToLevelsWithoutRegardToCase) {
  // Only these five names are accepted: "alert" maps to WARN and "quiet" to OFF. A prefix, a
  // trailing space and names such as "warning", "fatal" and "all" are refused.
  NameRow const rows[] = {
      {"info", Level::INFO},
      {"Debug", Level::DEBUG},
      {"ALERT", Level::WARN},
      {"error", Level::ERROR},
      {"QuIeT", Level::OFF},
      {"warning", -1},
      {"fatal", -1},
      {"all", -1},
      {"", -1},
      {"info ", -1},
      {"inf", -1},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.level >= 0) {
      EXPECT_EQ(row.level, LogClass::GetLogLevelByName(row.name));
    } else {
      EXPECT_THROW(LogClass::GetLogLevelByName(row.name), std::invalid_argument);
    }
  }
}

TEST(LogLevel, NameWithEmbeddedNulIsRejected) {
  // A 10-character string whose first four characters spell "info" is still refused.
  EXPECT_THROW(LogClass::GetLogLevelByName(std::string("info\0debug", 10)), std::invalid_argument);
}

TEST(LogLevel, UnknownNameTextListsTheNames) {
  try {
    LogClass::GetLogLevelByName("warning");
    FAIL() << "no exception";
  } catch (std::invalid_argument const& e) {
    EXPECT_STREQ("Error in level value warning. Use Quiet | Error | Alert | Info | Debug", e.what());
  }
}

// Priorities 0 to 2 become FATAL, and both 5 and 6 become INFO. Anything outside 0 to 7, such as
// 8, -1 or 1000, also becomes INFO.
TEST(LogLevel, SyslogPrioritiesMapToLevels) {
  struct {
    int priority;
    int level;
  } const rows[] = {{0, Level::FATAL}, {1, Level::FATAL}, {2, Level::FATAL},  {3, Level::ERROR},
                    {4, Level::WARN},  {5, Level::INFO},  {6, Level::INFO},   {7, Level::DEBUG},
                    {8, Level::INFO},  {-1, Level::INFO}, {1000, Level::INFO}};
  for (auto const& row : rows) {
    SCOPED_TRACE(row.priority);
    EXPECT_EQ(row.level, LogClass::GetLogLevelBySyslogLevel(row.priority));
  }
}

TEST(LogLevel, FacilityNamesGiveShiftedCodes) {
  struct {
    char const* name;
    int code;
  } const rows[] = {{"Daemon", 24},  {"mail", 16},    {"MAIL", 16},    {"Local0", 128},
                    {"local1", 136}, {"Local2", 144}, {"Local3", 152}, {"Local4", 160},
                    {"Local5", 168}, {"LOCAL6", 176}, {"Local7", 184}};
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.code, LogClass::Pimpl::GetFacilityByName(row.name));
  }
}

TEST(LogLevel, UnknownFacilityIsRejectedWithItsText) {
  char const* const rejected[] = {"Local8", "user", "", "Mail "};
  for (char const* name : rejected) {
    SCOPED_TRACE(name);
    try {
      LogClass::Pimpl::GetFacilityByName(name);
      FAIL() << "no exception";
    } catch (std::invalid_argument const& e) {
      // Unlike the level message, this text ends with a newline.
      EXPECT_EQ(std::string("Error in SyslogFacility value ") + name + ". Use Daemon | Mail | Local0-7\n", e.what());
    }
  }
  EXPECT_THROW(LogClass::Pimpl::GetFacilityByName(nullptr), std::invalid_argument);
}

// Each level's label and syslog priority as a record carries them (mail facility, 16).
TEST(LogLevel, RecordsCarryTheLevelsLabelAndPriority) {
  struct {
    int level;
    char const* label;
    int priority;
  } const rows[] = {
      {Level::OFF, " OFF ", 0},
      {Level::FATAL, " FATAL ", 2},
      {Level::ERROR, " ERROR ", 3},
      {Level::WARN, " WARN ", 4},
      {Level::INFO, " INFO ", 6},
      {Level::DEBUG, " DEBUG ", 7},
      {Level::ALL, " ALL ", 7},
      // Out of the table: must not read past it; written as the least severe level.
      {7, " ALL ", 7},
      {-1, " ALL ", 7},
      {1000, " ALL ", 7},
  };
  SyslogCapture capture;
  LogClass logger("ipc");
  for (auto const& row : rows) {
    SCOPED_TRACE(row.level);
    capture.Clear();
    logger.forcedLog(static_cast<Level::LevelEnum>(row.level), "text");
    auto const records = capture.Records();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(16 | row.priority, records[0].priority);
    EXPECT_EQ(ThreadPrefix() + "ipc" + row.label + "text", records[0].message);
  }
}

// A new logger admits everything through DEBUG but not ALL. "alert" stops at WARN, and "QUIET"
// admits none of these levels.
TEST(LogLevel, ThresholdAdmitsLevelsNotAboveIt) {
  struct {
    char const* name;  // null: a new logger
    bool fatal, error, warn, info, debug, all;
  } const rows[] = {
      {nullptr, true, true, true, true, true, false},      {"alert", true, true, true, false, false, false},
      {"Error", true, true, false, false, false, false},   {"info", true, true, true, true, false, false},
      {"QUIET", false, false, false, false, false, false},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name ? row.name : "new logger");
    LogClass logger("ipc");
    if (row.name) logger.SetSyslogLevel(std::string(row.name));
    EXPECT_EQ(row.fatal, logger.isFatalEnabled());
    EXPECT_EQ(row.error, logger.isErrorEnabled());
    EXPECT_EQ(row.warn, logger.isWarnEnabled());
    EXPECT_EQ(row.info, logger.isInfoEnabled());
    EXPECT_EQ(row.debug, logger.isDebugEnabled());
    EXPECT_EQ(row.all, logger.isEnabledFor(Level::ALL));
  }
}

TEST(LogLevel, QuietThresholdAdmitsOnlyOff) {
  LogClass logger("ipc");
  logger.SetSyslogLevel(Level::OFF);
  // An OFF threshold still admits OFF itself.
  EXPECT_TRUE(logger.isEnabledFor(Level::OFF));
  EXPECT_FALSE(logger.isEnabledFor(Level::FATAL));
}

TEST(LogLevel, RejectedNameLeavesThresholdUnchanged) {
  LogClass logger("ipc");
  logger.SetSyslogLevel(std::string("alert"));
  EXPECT_THROW(logger.SetSyslogLevel(std::string("warning")), std::invalid_argument);
  // The failed name leaves "alert" in place, so WARN stays on and INFO off.
  EXPECT_TRUE(logger.isWarnEnabled());
  EXPECT_FALSE(logger.isInfoEnabled());
}

}  // namespace
