/*
 * Tests the shared log file. Initialize with a path sends every logger's records to one
 * process-wide file opened for appending, and "syslog", an empty path or null sends them back.
 * Beyond that, the tests cover the line format, which levels flush at once, the keep flag, a
 * failed open that leaves the current file in place, and writers racing with file swaps. The
 * fixture's TearDown restores syslog so no test inherits another's file.
 */
#include "log/LogClass.h"
#include "log/RvNDC.h"
#include "log/tests/SyslogCapture.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using log4cxx::Level;

namespace {

// ctime's "Wed Dec 16 22:15:40 2026" and the space that replaced its newline.
std::string const kTime = "[A-Z][a-z][a-z] [A-Z][a-z][a-z] [ 0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9] [0-9]+ ";

// Reads the whole file line by line. A missing file yields an empty vector because the stream
// fails to open.
std::vector<std::string> Lines(std::string const& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Returns -1 when stat fails, as for a file never created. Otherwise it returns the bytes actually
// on disk, which shows whether buffered records were flushed.
off_t SizeOnDisk(std::string const& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// The shared log file is process-wide: every test starts and ends on syslog output.
class LogFile : public ::testing::Test {
protected:
  // The file is static state shared by all loggers. Without this reset a later test's records
  // would land in this test's temporary directory.
  void TearDown() override {
    LogClass reset("reset");
    reset.Initialize("syslog", Level::DEBUG, 16, false, false, "");
  }
  std::string Path(char const* name) const { return dir_ / name; }
  zu_test::temp_dir_t dir_;
};

TEST_F(LogFile, LineCarriesTimeThreadNameLevelContextAndText) {
  std::string const path = Path("a.log");
  LogClass logger("ipc");
  ASSERT_TRUE(logger.Initialize(path.c_str(), Level::DEBUG, 16, false, false, "unused"));
  logger.forcedLog(Level::ERROR, "refused");
  {
    RvNDC context("session 7");
    logger.forcedLog(Level::DEBUG, "closing");
  }
  auto const lines = Lines(path);
  ASSERT_EQ(2u, lines.size());
  // The id is pthread_self printed as an unsigned long, the same form ThreadPrefix uses.
  std::string const thread = "\\[" + std::to_string(static_cast<unsigned long>(pthread_self())) + "\\] ";
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(kTime + thread + "ipc ERROR refused"))) << lines[0];
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(kTime + thread + "ipc DEBUG session 7 closing"))) << lines[1];
}

TEST_F(LogFile, EveryLoggerWritesToTheSharedFileInsteadOfSyslog) {
  std::string const path = Path("a.log");
  SyslogCapture capture;
  LogClass owner("ipc");
  LogClass other("pool");
  // other was never initialized, yet it writes to the file, because the output belongs to the
  // process rather than to one logger.
  owner.Initialize(path.c_str(), Level::DEBUG, 16, false, false, "");
  other.forcedLog(Level::WARN, "from the other");
  EXPECT_TRUE(capture.Records().empty());
  ASSERT_EQ(1u, Lines(path).size());
  EXPECT_NE(std::string::npos, Lines(path)[0].find("] pool WARN from the other"));
}

TEST_F(LogFile, InformationalRecordsAreNotFlushedAtOnce) {
  std::string const path = Path("a.log");
  LogClass logger("ipc");
  logger.Initialize(path.c_str(), Level::ALL, 16, false, false, "");
  logger.forcedLog(Level::INFO, "buffered");
  logger.forcedLog(Level::ALL, "buffered too");
  // INFO and ALL stay in the stream's buffer, so the file is still empty. WARN then pushes out all
  // three lines, and DEBUG also flushes.
  EXPECT_EQ(0, SizeOnDisk(path));
  logger.forcedLog(Level::WARN, "flushes");
  EXPECT_EQ(3u, Lines(path).size());
  off_t const after_warn = SizeOnDisk(path);
  logger.forcedLog(Level::INFO, "buffered");
  EXPECT_EQ(after_warn, SizeOnDisk(path));
  logger.forcedLog(Level::DEBUG, "flushes");
  EXPECT_EQ(5u, Lines(path).size());
}

TEST_F(LogFile, KeepChangesNothing) {
  std::string const path = Path("a.log");
  SyslogCapture capture;
  LogClass logger("ipc");
  // With keep (fifth argument) set, path, level and facility are all ignored. No file is created
  // (-1) and the priority stays mail|WARN.
  EXPECT_TRUE(logger.Initialize(path.c_str(), Level::ERROR, 128, true, true, ""));
  EXPECT_TRUE(logger.isDebugEnabled());
  logger.forcedLog(Level::WARN, "to syslog");
  EXPECT_EQ(20, capture.Records().at(0).priority);
  EXPECT_EQ(-1, SizeOnDisk(path));
}

TEST_F(LogFile, SyslogOrEmptyPathClosesTheSharedFile) {
  // Each of the three targets closes a.log, which was opened and then left empty, so syslog gets
  // the record and the file has no lines.
  char const* const back_to_syslog[] = {"syslog", "", nullptr};
  LogClass logger("ipc");
  for (char const* target : back_to_syslog) {
    SCOPED_TRACE(target ? target : "null");
    std::string const path = Path("a.log");
    logger.Initialize(path.c_str(), Level::DEBUG, 16, false, false, "");
    logger.Initialize(target, Level::DEBUG, 16, false, false, "");
    SyslogCapture capture;
    logger.forcedLog(Level::WARN, "to syslog");
    EXPECT_EQ(1u, capture.Records().size());
    EXPECT_EQ(0u, Lines(path).size());
  }
}

TEST_F(LogFile, AppendsToAnExistingFile) {
  std::string const path = Path("a.log");
  // The old line is still first, because the file is opened for appending, not truncated.
  std::ofstream(path) << "kept line\n";
  LogClass logger("ipc");
  logger.Initialize(path.c_str(), Level::DEBUG, 16, false, false, "");
  logger.forcedLog(Level::WARN, "added");
  auto const lines = Lines(path);
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ("kept line", lines[0]);
}

TEST_F(LogFile, UnopenableFileKeepsThePreviousOne) {
  std::string const good = Path("a.log");
  std::string const bad = Path("missing/b.log");
  LogClass logger("ipc");
  // The fourth argument turns on console echo. It is switched off below before the record meant
  // for a.log is written.
  logger.Initialize(good.c_str(), Level::DEBUG, 16, true, false, "");
  try {
    // The directory does not exist, so the open fails with ENOENT. The ERROR threshold was applied
    // before the failure, and a.log stays the output.
    logger.Initialize(bad.c_str(), Level::ERROR, 24, false, false, "");
    FAIL() << "no exception";
  } catch (std::domain_error const& e) {
    EXPECT_EQ("error in open log file " + bad + " for writing: " + std::strerror(ENOENT), e.what());
  }
  EXPECT_FALSE(logger.isWarnEnabled());  // the threshold was already set
  logger.SetPrintToConsole(false);
  logger.forcedLog(Level::ERROR, "still here");
  ASSERT_EQ(1u, Lines(good).size());
  EXPECT_NE(std::string::npos, Lines(good)[0].find("ipc ERROR still here"));
}

// Writers racing with Initialize swapping and closing the file: every line lands whole.
TEST_F(LogFile, RecordsStayWholeWhileTheFileIsSwapped) {
  // Four writers each write at least 300 WARN records and keep going until stop. Meanwhile the
  // switcher alternates between two files and returns to syslog every tenth turn. Each line must
  // match the full pattern, so a torn or interleaved write would fail the regex.
  std::string const paths[] = {Path("a.log"), Path("b.log")};
  LogClass switcher("switch");
  switcher.Initialize(paths[0].c_str(), Level::DEBUG, 16, false, false, "");
  std::atomic<bool> stop(false);
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&stop, t] {
      LogClass logger("w" + std::to_string(t));
      for (int i = 0; i < 300 || !stop; ++i) logger.forcedLog(Level::WARN, "a record of some length");
    });
  }
  SyslogCapture capture;  // records that find the file gone between test and lock
  for (int i = 0; i < 50; ++i) {
    switcher.Initialize(paths[i % 2].c_str(), Level::DEBUG, 16, false, false, "");
    if (i % 10 == 0) switcher.Initialize("syslog", Level::DEBUG, 16, false, false, "");
  }
  stop = true;
  for (auto& w : writers) w.join();
  std::regex const line(kTime + "\\[[0-9]+\\] w[0-3] WARN a record of some length");
  size_t total = 0;
  for (auto const& path : paths) {
    for (auto const& l : Lines(path)) {
      ASSERT_TRUE(std::regex_match(l, line)) << l;
      ++total;
    }
  }
  // Guards against a run where every record went to syslog and the loop checked nothing.
  EXPECT_GT(total, 0u);
}

}  // namespace
