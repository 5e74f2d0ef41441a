/*
 * Tests the shared IPC logger: one object with debug enabled by default, the "alert" level passing
 * warnings but not info or debug, and file records carrying the name "ipc". Tests that change the
 * level or the target restore debug and syslog, since later tests share the logger.
 */
#include "ipc/RvIpcLog.h"

#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using log4cxx::Level;

namespace {

TEST(IpcLog, OneLoggerWithTheLibraryDefaults) {
  LogClass& log = GetIpcLog();
  EXPECT_EQ(&log, &GetIpcLog());
  // The object and its arrow operator reach the same logger.
  EXPECT_EQ(&log, GetIpcLog().operator->());
  EXPECT_TRUE(log.isDebugEnabled());
  EXPECT_FALSE(log.isEnabledFor(Level::ALL));
}

// The panel's start-up setting: only FATAL, ERROR and WARN records pass.
TEST(IpcLog, AlertLevelKeepsDebugAndInfoOut) {
  GetIpcLog()->SetSyslogLevel(std::string("alert"));
  EXPECT_TRUE(GetIpcLog()->isWarnEnabled());
  EXPECT_FALSE(GetIpcLog()->isInfoEnabled());
  EXPECT_FALSE(GetIpcLog()->isDebugEnabled());
  // Restores debug so later tests see the default level.
  GetIpcLog()->SetSyslogLevel(Level::DEBUG);
}

TEST(IpcLog, RecordsCarryTheNameIpc) {
  zu_test::temp_dir_t const dir;
  std::string const path = dir / "ipc.log";
  ASSERT_TRUE(GetIpcLog()->Initialize(path.c_str(), Level::DEBUG, 16, false, false, ""));
  GetIpcLog()->forcedLog(Level::WARN, "probe");
  // Returns the logger to syslog for later tests before the file is read.
  GetIpcLog()->Initialize("syslog", Level::DEBUG, 16, false, false, "");
  std::ifstream in(path);
  std::string line;
  ASSERT_TRUE(static_cast<bool>(std::getline(in, line)));
  EXPECT_NE(std::string::npos, line.find("] ipc WARN probe")) << line;
}

}  // namespace
