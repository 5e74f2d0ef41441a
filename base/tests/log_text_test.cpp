/*
 * Checks the exact log texts that the event and the command queue write through the IPC library's
 * logger. The fixture points that logger at a file in a temporary folder before each test and back
 * at syslog afterwards. records() reads the file back and keeps only the text after the logger
 * name and level, and expect_records compares it row by row, letting a trailing star stand for a
 * tail that varies. Each test uses its object in an inner block, so any record written on
 * destruction is already in the file when it is read.
 */
#include "base/RvControl.h"
#include "base/RvDeadline.h"
#include "base/RvException.h"
#include "base/RvMultiEvent.h"
#include "base/RvTimeout.h"
#include "base/detail/ipc_log.h"
#include "log/LogClass.h"

#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using namespace ravlo::base;
using log4cxx::Level;
using zu_test::temp_dir_t;

namespace {

// Sends the library logger's records to a file for the life of the fixture, so tests can read
// the texts the event and the command queue write.
class LogText : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    // DEBUG admits every record the tests expect, including the routine traffic.
    ASSERT_TRUE(GetIpcLog()->Initialize(dir_.file("ipc.log").c_str(), Level::DEBUG, 16, false, false, ""));
  }
  // Sends the logger back to syslog, so later tests in the run do not write into this fixture's
  // folder.
  void TearDown() override { GetIpcLog()->Initialize("syslog", Level::DEBUG, 16, false, false, ""); }

  // The text of every record, without time, thread and level.
  std::vector<std::string> records() const {
    std::vector<std::string> texts;
    std::ifstream in(dir_.file("ipc.log"));
    for (std::string line; std::getline(in, line);) {
      // Only records at these three levels are collected; lines at any other level are ignored.
      for (char const* label : {" DEBUG ", " FATAL ", " ERROR "}) {
        // The text starts after "] ipc" (5 characters) plus the label with its spaces: for " DEBUG
        // " it begins 5 + 7 = 12 characters past the match.
        std::string::size_type const at = line.find(std::string("] ipc") + label);
        if (at != std::string::npos) texts.push_back(line.substr(at + 5 + std::string(label).size()));
      }
    }
    return texts;
  }

  void expect_records(std::vector<std::string> const& expected) const {
    std::vector<std::string> const got = records();
    // An assertion rather than an expectation: a count mismatch stops the test before the loop
    // below could index past either vector.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      // A trailing "*" in an expected text matches any rest of the line.
      std::string const& want = expected[i];
      // For "the 'probe' event has been timed out (wait for =  *", only the part before the star
      // is compared, because the waited time in the tail varies.
      if (!want.empty() && want.back() == '*') {
        EXPECT_EQ(got[i].substr(0, want.size() - 1), want.substr(0, want.size() - 1));
      } else {
        EXPECT_EQ(got[i], want);
      }
    }
  }

  temp_dir_t dir_;
};

TEST_F(LogText, EventTraffic) {
  {
    RvMultiEvent ev("probe");
    ev.Set({0x103, boost::any(1)});
    // The broadcast is pending alongside the single event set just before it.
    ev.Broadcast({0x10a, boost::any(2)});
    // The first wait takes the broadcast, even though it was posted after the set; the second wait
    // takes the single event.
    ev.TimedWait(kDeadlineInfinite);
    ev.TimedWait(kDeadlineInfinite);
    // Nothing is pending any more, so this 20 ms wait times out and logs its variable tail.
    EXPECT_THROW(ev.TimedWait(RvDeadline(RvTimeout(20, RvTimeout::MILLISECONDS))), RvTimedOut);
  }
  expect_records({
      "the 'probe' event has been created",
      "the 'probe' event has been set with value = 0x103",
      "the 'probe' event has been broadcasted with value = 0x10a",
      "the broadcast'probe' event has been received with value=0x10a",
      "the 'probe' event has been received with value=0x103",
      "the 'probe' event has been timed out (wait for =  *",
      "the 'probe' event has been deleted",
  });
}

TEST_F(LogText, CommandQueueTraffic) {
  {
    RvControl control("pool");
    // The second identical command is the newest in the queue, so it is logged as set and then
    // skipped.
    control.SetCtl(0x101);
    control.SetCtl(0x101);
    // Reading logs a first line without the queue's name, then the command it got.
    control.GetCtl();
    control.SetCtl(0x102);
    // Clear runs while 0x102 is still pending.
    control.Clear();
  }
  expect_records({
      "RvControl(pool): set cmd to 0x101...",
      "RvControl(pool): set cmd to 0x101...",
      "RvControl(pool): skip sending 0x101: already in queue",
      "RvControl: read command...",
      "RvControl(pool): got cmd = 0x101",
      "RvControl(pool): set cmd to 0x102...",
      "RvControl(pool): clear...",
  });
}

}  // namespace
