/*
 * Tests the pid-file lock. try_create_pid_file takes a lock and writes the caller's pid,
 * file_already_locked reports whether another process holds the lock, and create_pid_file throws
 * zu_error_t when it cannot open or lock the file. Locks belong to processes, so every lock taker
 * runs in a forked child through lock_holder_t. The child reports its outcome on one pipe and
 * keeps the lock until the parent closes a second pipe.
 */
#include "common/zu_pid_file.h"

#include "common/zu_error.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace {

// A pid-file user in a child process (locks belong to processes). It takes the lock,
// reports "1" (won) or "0" (lost) on a pipe and holds on until told to go.
class lock_holder_t {
public:
  // start_fd, when given, is a pipe the child waits on before locking, so several children can be
  // let go at the same moment.
  explicit lock_holder_t(const std::string& path, int start_fd = -1) {
    if (::pipe(report_) != 0 || ::pipe(release_) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      ::close(report_[0]);
      ::close(release_[1]);
      char go;
      // The read blocks until the parent writes a byte. Exit code 3 marks a broken pipe.
      if (start_fd >= 0 && ::read(start_fd, &go, 1) != 1) ::_exit(3);
      // The value stays '2' when try_create_pid_file throws.
      char result = '2';
      try {
        result = zu_utils::try_create_pid_file(path) ? '1' : '0';
      } catch (...) {}
      if (::write(report_[1], &result, 1) != 1) ::_exit(3);
      ::read(release_[0], &go, 1);  // returns when the parent closes its end
      ::_exit(0);
    }
    ::close(report_[1]);
    ::close(release_[0]);
  }
  ~lock_holder_t() { release(); }

  // '1' won the lock, '0' found it taken, '2' failed otherwise.
  char result() {
    char c = '?';
    // If the child died before writing, read returns 0 and the result is '?'.
    if (::read(report_[0], &c, 1) != 1) c = '?';
    return c;
  }
  // Lets the child end, which drops its lock, and reaps it.
  void release() {
    // Both the explicit call and the destructor's call come here, so the child is waited for only
    // once.
    if (pid_ <= 0) return;
    ::close(release_[1]);
    ::close(report_[0]);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  pid_t pid() const { return pid_; }

private:
  pid_t pid_ = -1;
  int report_[2];
  int release_[2];
};

class PidFile : public ::testing::Test {
protected:
  zu_test::temp_dir_t dir_;
  std::string path_ = dir_ / ".ravlo-zu.pid";
};

TEST_F(PidFile, MissingFileIsNotLockedAndIsCreatedWithThePid) {
  EXPECT_FALSE(zu_utils::file_already_locked(path_));
  // The child inherits the umask at fork, so restoring it right after the fork is enough. The
  // known mask of 022 makes the 0644 check below exact.
  mode_t old_mask = ::umask(022);
  lock_holder_t holder(path_);
  ::umask(old_mask);
  ASSERT_EQ(holder.result(), '1');
  EXPECT_EQ(zu_test::read_file(path_), std::to_string(holder.pid()) + "\n");
  struct stat st;
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(PidFile, LongerOldNumberIsReplacedWhole) {
  // The old 13-digit content is longer than the new pid. The file must end up holding only the new
  // pid and a newline, with no old digits left over.
  std::ofstream(path_) << "1234567890123\n";
  lock_holder_t holder(path_);
  ASSERT_EQ(holder.result(), '1');
  EXPECT_EQ(zu_test::read_file(path_), std::to_string(holder.pid()) + "\n");
}

TEST_F(PidFile, SecondProcessFindsItLockedAndChangesNothing) {
  lock_holder_t holder(path_);
  ASSERT_EQ(holder.result(), '1');
  const std::string text = zu_test::read_file(path_);

  // The test process is not the holder, so it sees the lock as taken.
  EXPECT_TRUE(zu_utils::file_already_locked(path_));
  EXPECT_FALSE(zu_utils::try_create_pid_file(path_));
  try {
    zu_utils::create_pid_file(path_);
    ADD_FAILURE() << "no exception";
  } catch (const zu::zu_error_t& e) {
    // rfind with position 0 checks only that the message starts with this prefix. The reason after
    // " - " is left open.
    EXPECT_EQ(std::string(e.what()).rfind("cannot lock pid-file " + path_ + " - ", 0), 0u) << e.what();
  }
  EXPECT_EQ(zu_test::read_file(path_), text);
}

TEST_F(PidFile, FileOfAnEndedProcessIsFree) {
  lock_holder_t holder(path_);
  ASSERT_EQ(holder.result(), '1');
  holder.release();
  // After the holder has been reaped, its file is no longer reported as locked.
  EXPECT_FALSE(zu_utils::file_already_locked(path_));
}

TEST_F(PidFile, UnopenablePathIsAnError) {
  try {
    zu_utils::create_pid_file(dir_ / "missing/dir/pid");
    ADD_FAILURE() << "no exception";
  } catch (const zu::zu_error_t& e) {
    EXPECT_EQ(std::string(e.what()).rfind("cannot open pid-file for writing " + (dir_ / "missing/dir/pid"), 0), 0u)
        << e.what();
  }
}

TEST_F(PidFile, OfTwoRacingStartsExactlyOneWins) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    ::unlink(path_.c_str());
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    // Both children block on the same start pipe. The two bytes written below let each of them
    // read one.
    lock_holder_t first(path_, start[0]);
    lock_holder_t second(path_, start[0]);
    ::close(start[0]);
    ASSERT_EQ(::write(start[1], "gg", 2), 2);  // both go at once
    ::close(start[1]);
    // Exactly one child may win: "10" or "01".
    std::string results = {first.result(), second.result()};
    EXPECT_TRUE(results == "10" || results == "01") << results;
  }
}

}  // namespace
