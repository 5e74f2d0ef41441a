// A process killed at any moment of a move into the quarantine or of a restore never
// loses the file, never leaves part of it at the user's path and never leaves an entry
// the page would offer that is not whole.
#include "common/quarantine_model.h"

#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <thread>

namespace {

using zu::qu_file_t;
using zu::quarantine_model_t;
using zu_test::read_file;
using zu_test::temp_dir_t;

const int runs = 60;

bool exists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

dev_t device_of(const std::string& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_dev;
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Large enough that copying it takes a while, patterned so that any cut shows.
std::string payload() {
  std::string text;
  text.reserve(4 << 20);
  for (unsigned i = 0; text.size() < (4u << 20); ++i) text += "block " + std::to_string(i) + "\n";
  return text;
}

// A folder on another file system than `near`: a tmpfs at /dev/shm when that is one,
// else a tmpfs mounted for this test process alone where it may mount one. Empty, with
// the reason in `why`, when there is none.
class other_file_system_t {
public:
  explicit other_file_system_t(const std::string& near) {
    if (exists("/dev/shm") && ::access("/dev/shm", W_OK) == 0 && device_of("/dev/shm") != device_of(near)) {
      make_folder("/dev/shm");
      return;
    }
    mount_point_ = near + "/mnt";
    if (::mkdir(mount_point_.c_str(), 0700) != 0) {
      why = "cannot make a mount point";
      return;
    }
    // A mount namespace of our own keeps the mount out of everybody else's sight.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", mount_point_.c_str(), "tmpfs", 0, "size=64m,mode=0700") != 0) {
      why = std::string("this process may not mount a tmpfs: ") + std::strerror(errno);
      mount_point_.clear();
      return;
    }
    mounted_ = true;
    make_folder(mount_point_);
  }
  ~other_file_system_t() {
    if (!path.empty()) zu_test::remove_tree(path);
    if (mounted_) ::umount2(mount_point_.c_str(), MNT_DETACH);
  }

  std::string path;
  std::string why;

private:
  void make_folder(const std::string& base) {
    std::string pattern = base + "/zu_other_XXXXXX";
    if (::mkdtemp(&pattern[0]) != nullptr)
      path = pattern;
    else
      why = "cannot make a folder in " + base;
  }

  std::string mount_point_;
  bool mounted_ = false;
};

// Runs `operation` in a child process; with a delay, kills it with SIGKILL once the
// delay has passed. Gives the child's wait status.
int run_child(const std::function<void()>& operation, const std::chrono::microseconds* kill_after) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    try {
      operation();
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  if (kill_after != nullptr) {
    std::this_thread::sleep_for(*kill_after);
    ::kill(pid, SIGKILL);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

// How long the operation takes when nothing stops it.
std::chrono::microseconds duration_of(const std::function<void()>& operation) {
  const auto start = std::chrono::steady_clock::now();
  const int status = run_child(operation, nullptr);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the operation itself fails";
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
}

class QuarantineInterrupted : public ::testing::Test {
protected:
  temp_dir_t tmp;
  const std::string content = payload();
  std::mt19937 random{20261217};

  std::string qdir() const { return tmp / "quarantine"; }
  quarantine_model_t store() const { return quarantine_model_t(qdir(), 0600, -1, -1); }

  // Every entry offered is whole: its information file is there and names the file.
  void expect_only_whole_entries(const zu::qu_file_list_t& list, const std::string& original) {
    for (auto const& entry : list) {
      EXPECT_EQ(entry->status.original_name, original);
      EXPECT_TRUE(exists(entry->get_info_file_name())) << entry->status.quarantine_name;
      EXPECT_TRUE(read_file(entry->status.quarantine_name) == content)
          << "partial entry " << entry->status.quarantine_name;
    }
  }

  // Runs `operation` `runs` times, each killed at a random moment of its usual
  // duration, and checks what each kill left: the file whole at
  // its place or as a whole entry, nothing partial offered or left over. `prepare`
  // sets up each run; each run ends with the file back at its place and the
  // quarantine empty. Gives the number of runs killed while they ran.
  int killed_at_random(const std::string& original, const std::function<void()>& prepare,
                       const std::function<void()>& operation) {
    prepare();
    const auto full = duration_of(operation);
    restore_all(original);
    int interrupted = 0;
    for (int run = 0; run < runs; ++run) {
      SCOPED_TRACE("run " + std::to_string(run));
      prepare();
      const auto delay = std::chrono::microseconds(std::uniform_int_distribution<long>(0, full.count())(random));
      if (WIFSIGNALED(run_child(operation, &delay))) ++interrupted;

      const zu::qu_file_list_t list = store().get_file_list();
      expect_only_whole_entries(list, original);
      EXPECT_TRUE(exists(original) || list.size() == 1) << "the file is lost";
      EXPECT_TRUE(!exists(original) || read_file(original) == content) << "part of the file at the user's path";
      store().remove_incomplete();
      EXPECT_FALSE(exists(qdir() + "/victim__partial"));
      EXPECT_FALSE(exists(qdir() + "/victim__file_info__partial"));
      EXPECT_TRUE(!exists(qdir() + "/victim__file_info") || exists(qdir() + "/victim")) << "information file alone";
      restore_all(original);
      if (HasFailure()) break;
    }
    return interrupted;
  }

  // Back to the start: the file at its place, the quarantine empty.
  void restore_all(const std::string& original) {
    for (auto const& entry : store().get_file_list()) {
      if (exists(original))
        store().remove(*entry);
      else
        store().restore(*entry);
    }
    ASSERT_TRUE(store().get_file_list().empty());
    ASSERT_TRUE(read_file(original) == content);
    // a temporary copy cut short stays out of the user's way under a hidden name
    const std::string folder = original.substr(0, original.rfind('/'));
    std::system(("rm -f '" + folder + "'/.victim.*").c_str());
  }

  void move_in_killed(const std::string& original) {
    const auto move_in = [this, &original] {
      qu_file_t record(original, false);
      store().to_quarantine(record, false);
    };
    write_file(original, content);
    const int interrupted = killed_at_random(
        original, [] {}, move_in);
    std::cout << "move-ins killed while running: " << interrupted << " of " << runs << std::endl;
  }
};

TEST_F(QuarantineInterrupted, MoveInOnOneFileSystem) {
  ASSERT_EQ(::mkdir((tmp / "a").c_str(), 0700), 0);
  move_in_killed(tmp / "a/victim");
}

TEST_F(QuarantineInterrupted, MoveInFromAnotherFileSystem) {
  other_file_system_t other(tmp.path());
  if (other.path.empty()) GTEST_SKIP() << "no second file system: " << other.why;
  move_in_killed(other.path + "/victim");
}

TEST_F(QuarantineInterrupted, RestoreToAnotherFileSystem) {
  other_file_system_t other(tmp.path());
  if (other.path.empty()) GTEST_SKIP() << "no second file system: " << other.why;
  const std::string original = other.path + "/victim";
  write_file(original, content);
  const auto move_in = [this, &original] {
    qu_file_t record(original, false);
    store().to_quarantine(record, false);
  };
  const auto restore = [this] { store().restore(*store().get_file_list().at(0)); };
  const int interrupted = killed_at_random(original, move_in, restore);
  std::cout << "restores killed while running: " << interrupted << " of " << runs << std::endl;
}

}  // namespace
