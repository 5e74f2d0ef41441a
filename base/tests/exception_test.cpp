/*
 * Checks the texts of the exception family, the error number the system-error class keeps, and a
 * helper that counts the bytes after a descriptor's current position. The message table runs each
 * throwing lambda three times: once caught as the family base to compare the exact what() text,
 * then against std::logic_error and std::exception, so one row checks both the message and the
 * class hierarchy. The file-size tests use a scratch file opened in a temporary folder by a
 * fixture, plus a pipe and invalid descriptors for the failure cases.
 */
#include "base/RvException.h"
#include "base/RvFile.h"
#include "base/RvTime.h"
#include "base/RvTimeout.h"

#include "test_support/env_guard.h"
#include "test_support/temp_dir.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <stdexcept>
#include <string>

using namespace ravlo::base;
using zu_test::temp_dir_t;

namespace {

TEST(RvException, MessagesAreBuiltOnConstruction) {
  // The deadline rows render local wall-clock time, so their expected texts hold only in the zone
  // this guard sets.
  zu_test::zone_guard_t utc("UTC");
  struct row {
    char const* name;
    std::function<void()> raise;
    char const* message;
  };
  // Each row pairs a lambda that throws with the exact text what() must give; the
  // infinite-deadline row shows that the infinite time is rendered like any other moment.
  row const rows[] = {
      {"plain", [] { throw RvException("Time::Current - cannot retrieves a current time"); },
       "Time::Current - cannot retrieves a current time"},
      {"parameter with value", [] { throw RvParameterError("Timeout::AsUnit", "Unit", "5"); },
       "Timeout::AsUnit: the 'Unit' parameter contains invalid value '5'"},
      {"parameter with an empty value", [] { throw RvParameterError("Session::ctor", "Name", ""); },
       "Session::ctor: the 'Name' parameter contains invalid value ''"},
      {"parameter without value", [] { throw RvParameterError("Session::ctor", "PoolManager"); },
       "Session::ctor: the 'PoolManager' parameter is invalid"},
      {"timed out at a deadline",
       [] {
         throw RvTimedOut("the 'pool' event", RvTime(RvTimeSpec{1700000000, 0}));
       },
       "the 'pool' event: timed out (deadline=Tue Nov 14 22:13:20 2023)"},
      {"timed out at the infinite deadline", [] { throw RvTimedOut("the 'pool' event", RvTime(RvTimeout())); },
       "the 'pool' event: timed out (deadline=Wed Dec 31 23:59:59 1969)"},
      {"timed out after a timeout", [] { throw RvTimedOut("reply", RvTimeout(500, RvTimeout::MILLISECONDS)); },
       "a waiting of reply: timed out (timeout= 500 ms)"},
      {"system error", [] { throw RvSystemError("RvControl(pool)::ctor - cannot create pipe", EMFILE); },
       "RvControl(pool)::ctor - cannot create pipe: [24] Too many open files"},
      {"system error zero", [] { throw RvSystemError("x", 0); }, "x: [0] Success"},
      {"thread canceled", [] { throw RvThreadCanceled("RvPersistentPoolManager::Maintain terminate by emty queue"); },
       "RvPersistentPoolManager::Maintain terminate by emty queue: thread has been canceled"},
      {"thread canceled without text", [] { throw RvThreadCanceled(); }, "thread has been canceled"},
  };
  // Each check calls the lambda again, so every lambda builds a fresh exception on each call.
  for (row const& r : rows) {
    SCOPED_TRACE(r.name);
    // Every class is caught as the family's base and as the standard bases.
    try {
      r.raise();
      // Reached only if the lambda returns instead of throwing.
      ADD_FAILURE() << "nothing thrown";
    } catch (RvException const& e) {
      EXPECT_STREQ(e.what(), r.message);
    }
    // These pass only if every class in the family derives from std::logic_error, which itself
    // derives from std::exception.
    EXPECT_THROW(r.raise(), std::logic_error);
    EXPECT_THROW(r.raise(), std::exception);
  }
}

// errno is set to a different error first, so the check tells the number passed to the constructor
// apart from whatever errno holds.
TEST(RvSystemError, KeepsTheErrorNumberGivenNotErrno) {
  errno = ENOENT;
  RvSystemError const e("open", EACCES);
  EXPECT_EQ(e.ErrorCode(), EACCES);
  EXPECT_STREQ(e.what(), "open: [13] Permission denied");
  // Zero is kept as given rather than being replaced.
  EXPECT_EQ(RvSystemError("x", 0).ErrorCode(), 0);
}

// SetUp creates a read-write file in a per-test folder; TearDown closes it only when SetUp got far
// enough to open it.
class FileSize : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    fd_ = open(dir_.file("size").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_NE(fd_, -1);
  }
  void TearDown() override {
    if (fd_ != -1) close(fd_);
  }
  temp_dir_t dir_;
  int fd_ = -1;
};

// 100 bytes are written and the offset is moved to 30, so 100 - 30 = 70 bytes remain; the offset
// must still be 30 afterwards, and at the end of the file the count is 0.
TEST_F(FileSize, CountsFromTheCurrentPositionAndRestoresIt) {
  std::string const content(100, 'x');
  ASSERT_EQ(write(fd_, content.data(), content.size()), 100);
  ASSERT_EQ(lseek(fd_, 30, SEEK_SET), 30);
  EXPECT_EQ(ravlo::file::file_size_from_current_pos(fd_), 70);
  EXPECT_EQ(lseek(fd_, 0, SEEK_CUR), 30);
  ASSERT_EQ(lseek(fd_, 0, SEEK_END), 100);
  EXPECT_EQ(ravlo::file::file_size_from_current_pos(fd_), 0);
}

// A pipe cannot seek, -1 is not a descriptor, and the read end no longer is one once it is closed;
// each of the three gives -1.
TEST(FileSizeFailure, UnseekableOrMissingDescriptorsGiveMinusOne) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  EXPECT_EQ(ravlo::file::file_size_from_current_pos(ends[0]), -1);
  close(ends[0]);
  close(ends[1]);
  EXPECT_EQ(ravlo::file::file_size_from_current_pos(-1), -1);
  EXPECT_EQ(ravlo::file::file_size_from_current_pos(ends[0]), -1);  // closed
}

}  // namespace
