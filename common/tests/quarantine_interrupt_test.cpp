// A process killed at any moment of a move into the quarantine or of a restore never
// loses the file, never leaves part of it at the user's path and never leaves an entry
// the page would offer that is not whole.
#include "common/quarantine_model.h"

#include "common/file_operations.h"
#include "common/tests/children.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using zu::qu_file_t;
using zu::quarantine_model_t;
using zu_test::read_file;
using zu_test::temp_dir_t;

int runs() { return zu_test::kill_runs(60); }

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
// delay has passed since the child began the operation (so that the fork's own cost
// does not move the kills out of the operation), or, with `armed`, since `armed` first
// held. Gives the child's wait status and, when it finishes, how long the operation ran.
int run_child(const std::function<void()>& operation, const std::chrono::microseconds* kill_after,
              std::chrono::microseconds* took = nullptr, const std::function<bool()>& armed = nullptr) {
  int channel[2];
  if (::pipe(channel) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(channel[0]);
    const auto start = std::chrono::steady_clock::now();
    if (::write(channel[1], "s", 1) != 1) ::_exit(2);
    try {
      operation();
    } catch (...) {
      ::_exit(1);
    }
    const long long micros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
    if (::write(channel[1], &micros, sizeof micros) != sizeof micros) ::_exit(2);
    ::_exit(0);
  }
  ::close(channel[1]);
  char started = 0;
  int status = 0;
  bool reaped = false;
  if (::read(channel[0], &started, 1) == 1 && kill_after != nullptr) {
    while (armed && !armed() && !reaped) reaped = ::waitpid(pid, &status, WNOHANG) == pid;
    if (!reaped) {
      std::this_thread::sleep_for(*kill_after);
      ::kill(pid, SIGKILL);
    }
  }
  long long micros = 0;
  if (took != nullptr && ::read(channel[0], &micros, sizeof micros) == sizeof micros)
    *took = std::chrono::microseconds(micros);
  ::close(channel[0]);
  if (!reaped) ::waitpid(pid, &status, 0);
  return status;
}

// How long `armed` holds while the operation runs undisturbed; 0 when it never does.
std::chrono::microseconds armed_time_of(const std::function<void()>& operation, const std::function<bool()>& armed) {
  const pid_t pid = zu_test::fork_operation(operation);
  int status = 0;
  bool reaped = false;
  while (!armed() && !reaped) reaped = ::waitpid(pid, &status, WNOHANG) == pid;
  const auto start = std::chrono::steady_clock::now();
  while (!reaped && armed()) {}
  const auto took = std::chrono::steady_clock::now() - start;
  if (!reaped) ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the operation itself fails";
  return reaped ? std::chrono::microseconds(0) : std::chrono::duration_cast<std::chrono::microseconds>(took);
}

// How long the operation takes when nothing stops it.
std::chrono::microseconds duration_of(const std::function<void()>& operation) {
  std::chrono::microseconds took(0);
  const int status = run_child(operation, nullptr, &took);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the operation itself fails";
  return took;
}

// The nanoseconds a process has run on a processor so far; 0 when unknown.
long long run_time_of(pid_t pid) {
  long long nanos = 0;
  std::ifstream("/proc/" + std::to_string(pid) + "/schedstat") >> nanos;
  return nanos;
}

// Runs `operation` in a child that is stopped again and again, as often as the machine
// allows: each time it stands still, `inspect` sees on disk exactly what a kill at that
// moment would leave. The child is killed at the stop numbered `kill_at` (0: never).
// True when it was killed before it ended.
bool stopped_again_and_again(const std::function<void()>& operation, const std::function<void()>& inspect,
                             int kill_at) {
  const pid_t pid = zu_test::fork_operation(operation);
  int status = 0;
  for (int stop = 1;; ++stop) {
    ::kill(pid, SIGSTOP);
    if (::waitpid(pid, &status, WUNTRACED) != pid || !WIFSTOPPED(status)) break;
    inspect();
    if (stop == kill_at) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return true;
    }
    // A stop sent at once would catch the child before it ran at all on a busy machine:
    // it goes on for a few microseconds of its own time first.
    const long long ran = run_time_of(pid);
    ::kill(pid, SIGCONT);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
    siginfo_t info{};
    while (run_time_of(pid) < ran + 3000 + (stop % 8) * 1000 && std::chrono::steady_clock::now() < give_up &&
           ::waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0) {}
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the operation itself fails";
  return false;
}

// Runs `operation` in a child traced one system call at a time: after each call has
// returned, `inspect` sees on disk exactly what a kill at that moment would leave, and at
// the call numbered `kill_at` (0: never) the child is killed there. Gives the number of
// calls seen, or -1 when this process may not trace its child.
int step_by_step(const std::function<void()>& operation, const std::function<void(int)>& inspect, int kill_at) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(3);
    ::raise(SIGSTOP);
    try {
      operation();
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) return -1;
  ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  int calls = 0;
  bool in_call = false;
  int deliver = 0;
  for (;;) {
    if (::ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver))) != 0) break;
    deliver = 0;
    if (::waitpid(pid, &status, 0) != pid || WIFEXITED(status) || WIFSIGNALED(status)) break;
    if (!WIFSTOPPED(status)) continue;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      deliver = WSTOPSIG(status);  // a signal of its own goes on to the child
      continue;
    }
    in_call = !in_call;
    if (in_call) continue;
    inspect(++calls);
    if (calls == kill_at) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return calls;
    }
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the operation itself fails";
  return calls;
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

  // Runs `operation` runs() times, each killed at a random moment of its usual
  // duration; `prepare` sets up each run, `after` checks what the kill left and puts
  // things back. With `armed`, every other run is killed at a random moment of the
  // time that `armed` holds instead: a short step of the operation, which kills spread
  // over all of it would seldom hit. Gives the number of runs killed while they ran.
  int killed_at_random(const std::function<void()>& prepare, const std::function<void()>& operation,
                       const std::function<void()>& after, const std::function<bool()>& armed = nullptr) {
    prepare();
    const auto full = duration_of(operation);
    after();
    std::chrono::microseconds step(0);
    // a busy machine may hide a short step from one look
    for (int attempt = 0; armed && attempt < 5 && step.count() == 0; ++attempt) {
      prepare();
      step = armed_time_of(operation, armed);
      after();
    }
    if (armed && step.count() == 0)
      std::cout << "the step to kill in was never seen: every run is killed anywhere" << std::endl;
    int interrupted = 0;
    for (int run = 0; run < runs(); ++run) {
      SCOPED_TRACE("run " + std::to_string(run));
      prepare();
      const bool in_step = step.count() > 0 && run % 2 == 1;
      const auto delay =
          std::chrono::microseconds(std::uniform_int_distribution<long>(0, (in_step ? step : full).count())(random));
      if (WIFSIGNALED(run_child(operation, &delay, nullptr, in_step ? armed : nullptr))) ++interrupted;
      after();
      if (HasFailure()) break;
    }
    return interrupted;
  }

  // What a kill may leave: the file whole at its place or as a whole entry, nothing
  // partial offered, nothing left over after the next refresh. Each run ends with the
  // file back at its place and the quarantine empty.
  int killed_at_random(const std::string& original, const std::function<void()>& prepare,
                       const std::function<void()>& operation, const std::function<bool()>& armed = nullptr) {
    return killed_at_random(
        prepare, operation,
        [this, &original] {
          const zu::qu_file_list_t list = store().get_file_list();
          expect_only_whole_entries(list, original);
          EXPECT_TRUE(exists(original) || list.size() == 1) << "the file is lost";
          EXPECT_TRUE(!exists(original) || read_file(original) == content) << "part of the file at the user's path";
          count_leftovers(original);
          store().remove_incomplete();
          EXPECT_FALSE(exists(qdir() + "/victim__partial"));
          EXPECT_FALSE(exists(qdir() + "/victim__file_info__partial"));
          EXPECT_TRUE(!exists(qdir() + "/victim__file_info") || exists(qdir() + "/victim")) << "information file alone";
          EXPECT_TRUE(temporaries_beside(original).empty()) << "a temporary file stays in the user's folder";
          restore_all(original);
        },
        armed);
  }

  // The hidden temporary files of a restore beside `original`.
  static std::vector<std::string> temporaries_beside(const std::string& original) {
    const std::string folder = original.substr(0, original.rfind('/'));
    const std::string prefix = "." + original.substr(original.rfind('/') + 1) + ".";
    std::vector<std::string> found;
    for (auto const& path : file_operations::get_file_list(folder))
      if (path.compare(folder.size() + 1, prefix.size(), prefix) == 0) found.push_back(path);
    return found;
  }

  // Counts what a kill left beside the user's file before any refresh; a special mode
  // on a file that is not whole is a fault of its own.
  void count_leftovers(const std::string& original) {
    for (auto const& path : temporaries_beside(original)) {
      struct stat info {};
      ::lstat(path.c_str(), &info);
      ++leftovers;
      if (info.st_mode & 07000) {
        ++special_leftovers;
        EXPECT_TRUE(read_file(path) == content)
            << "mode " << std::oct << (info.st_mode & 07777) << " on a partial file";
      }
    }
  }

  // Back to the start: the file at its place with the mode it had, the quarantine empty.
  void restore_all(const std::string& original) {
    for (auto const& entry : store().get_file_list()) {
      if (exists(original))
        store().remove(*entry);
      else
        store().restore(*entry);
    }
    ASSERT_TRUE(store().get_file_list().empty());
    ASSERT_TRUE(read_file(original) == content);
    struct stat info {};
    ::lstat(original.c_str(), &info);
    EXPECT_EQ(info.st_mode & 07777, original_mode);
  }

  int leftovers = 0;
  int special_leftovers = 0;
  mode_t original_mode = 0644;

  void move_in_killed(const std::string& original) {
    const auto move_in = [this, &original] {
      qu_file_t record(original, false);
      store().to_quarantine(record, false);
    };
    write_file(original, content);
    ::chmod(original.c_str(), original_mode);
    const int interrupted = killed_at_random(
        original, [] {}, move_in);
    std::cout << "move-ins killed while running: " << interrupted << " of " << runs() << std::endl;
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
  // A set-user-ID program: its mode must never reach a copy that is not whole.
  original_mode = 04755;
  write_file(original, content);
  ASSERT_EQ(::chmod(original.c_str(), original_mode), 0);
  const auto move_in = [this, &original] {
    qu_file_t record(original, false);
    store().to_quarantine(record, false);
  };
  const auto restore = [this] { store().restore(*store().get_file_list().at(0)); };
  // the copy into the user's folder, while its temporary file is there
  const auto copying = [&original] { return !temporaries_beside(original).empty(); };
  const int interrupted = killed_at_random(original, move_in, restore, copying);
  std::cout << "restores killed while running: " << interrupted << " of " << runs() << ", temporary files left "
            << leftovers << ", of them with a special mode " << special_leftovers << std::endl;
}

// A restore on one file system killed after any of its system calls leaves the file
// back at its place with the recorded mode, or the entry whole in the quarantine; so
// does the next refresh.
TEST_F(QuarantineInterrupted, RestoreOnOneFileSystemKilledAfterEachStep) {
  ASSERT_EQ(::mkdir((tmp / "a").c_str(), 0700), 0);
  const std::string original = tmp / "a/victim";
  // A program with special bits: in the quarantine it must never lose them on its way back.
  original_mode = 06755;
  write_file(original, content);
  ASSERT_EQ(::chmod(original.c_str(), original_mode), 0);
  const auto move_in = [this, &original] {
    qu_file_t record(original, false);
    store().to_quarantine(record, false);
  };
  const auto restore = [this] { store().restore(*store().get_file_list().at(0)); };
  const auto back_or_whole = [this, &original](const std::string& when) {
    if (exists(original)) {
      struct stat info {};
      ::lstat(original.c_str(), &info);
      EXPECT_EQ(info.st_mode & 07777, original_mode) << "the file came back without its mode " << when;
      EXPECT_TRUE(read_file(original) == content) << when;
      return;
    }
    const zu::qu_file_list_t list = store().get_file_list();
    ASSERT_EQ(list.size(), 1u) << "the file is lost " << when;
    expect_only_whole_entries(list, original);
  };
  move_in();
  const int calls = step_by_step(
      restore, [&](int call) { back_or_whole("after call " + std::to_string(call)); }, 0);
  if (calls < 0) GTEST_SKIP() << "this process may not trace its child";
  ASSERT_GT(calls, 0);
  restore_all(original);
  for (int kill_at = 1; kill_at <= calls && !HasFailure(); ++kill_at) {
    SCOPED_TRACE("killed after call " + std::to_string(kill_at));
    move_in();
    step_by_step(
        restore, [](int) {}, kill_at);
    back_or_whole("right after the kill");
    store().remove_incomplete();
    back_or_whole("after the next refresh");
    restore_all(original);
  }
  std::cout << "restores killed after each of " << calls << " system calls" << std::endl;
}

// A move-in that replaces an older entry of the same original shows either entry
// whole, data and information together, and never loses the user's file.
TEST_F(QuarantineInterrupted, ReplaceOfAnEntryOfTheSameOriginal) {
  ASSERT_EQ(::mkdir((tmp / "a").c_str(), 0700), 0);
  const std::string original = tmp / "a/victim";
  // Moved in by a hard link, so the size of the file plays no part here.
  const std::string newer = "newer content", older = "older content";
  const auto move_in = [this, &original](const std::string& report) {
    qu_file_t record(original, false);
    record.status.report = report;
    store().to_quarantine(record, false);
  };
  const auto prepare = [&] {
    write_file(original, older);
    move_in("older");
    write_file(original, newer);
  };
  // Entries whose data and information disagree, and whether the newer file is kept.
  const auto mismatches = [&](bool& newer_kept) {
    int found = 0;
    newer_kept = exists(original) && read_file(original) == newer;
    ::testing::internal::CaptureStderr();
    const zu::qu_file_list_t list = store().get_file_list();
    ::testing::internal::GetCapturedStderr();
    for (auto const& entry : list) {
      const std::string data = read_file(entry->status.quarantine_name);
      const bool is_older = entry->status.report == "older" && data == older;
      const bool is_newer = entry->status.report == "newer" && data == newer;
      if (!is_older && !is_newer) ++found;
      newer_kept = newer_kept || is_newer;
    }
    return found;
  };
  // The steps between the two files of an entry are a few system calls long: the move-in
  // is stopped as often as the machine allows, and every stop sees what a kill there
  // would leave; the run is killed at one of them.
  bool newer_kept = false;
  int stops = 0, seen = 0, mismatched = 0, interrupted = 0;
  prepare();
  stopped_again_and_again([&] { move_in("newer"); }, [&] { ++stops; }, 0);
  for (int run = 0; run < runs() && !HasFailure(); ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    store().remove_incomplete();
    for (auto const& entry : store().get_file_list()) store().remove(*entry);
    ::unlink(original.c_str());
    prepare();
    const int kill_at = std::uniform_int_distribution<int>(1, std::max(stops, 1))(random);
    const bool killed = stopped_again_and_again([&] { move_in("newer"); },
                                                [&] {
                                                  ++seen;
                                                  const int found = mismatches(newer_kept);
                                                  mismatched += found;
                                                  EXPECT_EQ(found, 0) << "stopped at step " << seen;
                                                  EXPECT_TRUE(newer_kept) << "the user's file is lost";
                                                },
                                                kill_at);
    interrupted += killed ? 1 : 0;
    store().remove_incomplete();
    EXPECT_EQ(mismatches(newer_kept), 0) << "after the next refresh";
    EXPECT_TRUE(newer_kept) << "the user's file is lost";
  }
  std::cout << "replacing move-ins killed while running: " << interrupted << " of " << runs() << ", stops seen " << seen
            << ", entries whose data and information disagree: " << mismatched << std::endl;
}

}  // namespace
