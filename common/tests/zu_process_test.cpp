/*
 * Tests zu_process_t, which runs a command line as a child process and reports its end through
 * exited_signal as a child_exit_t holding either a status or a signal. Each test starts a helper
 * program with scripted steps, connects an observer to started_signal and exited_signal, and runs
 * the main loop with run_until until the end is seen. The cases cover exit codes, the last line of
 * watched error output, stopping, repeated and forced starts, children ending together, delivery
 * after a zu_sync_t hand-over, the signal and descriptor state a child starts with, the start
 * semaphore, and an object destroyed before its child ends.
 */
#include "common/zu_process.h"

#include "common/tests/children.h"
#include "common/tests/main_loop.h"
#include "common/zu_log.h"
#include "common/zu_sync.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/resource.h>
#include <sys/sem.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using zu_test::run_until;

namespace {

// The steps string is appended after a space, as the helper program's arguments.
std::string helper(const std::string& steps) { return std::string(ZU_CHILD_HELPER) + " " + steps; }

// What a test sees of one process object.
struct observer_t {
  explicit observer_t(zu::zu_process_t& process) {
    process.started_signal.connect([this] { ++started; });
    process.exited_signal.connect([this](const zu::child_exit_t& exit) {
      // A nonzero signal takes precedence, so a child killed by signal 9 reads "signal 9" whatever
      // its status holds.
      codes.push_back(exit.signal != 0 ? "signal " + std::to_string(exit.signal)
                                       : "status " + std::to_string(exit.status));
      error_lines.push_back(exit.error_line);
    });
  }
  int started = 0;
  std::vector<std::string> codes;  // "status N" or "signal N"
  std::vector<std::string> error_lines;
};

// Restores the default logger's threshold at scope exit, so a test that raises it to debug does
// not change later tests.
class threshold_guard_t {
public:
  explicit threshold_guard_t(zu::level_t level) : saved_(zu::logger_t::default_logger_instance().threshold) {
    zu::logger_t::default_logger_instance().threshold = level;
  }
  ~threshold_guard_t() { zu::logger_t::default_logger_instance().threshold = saved_; }

private:
  zu::level_t saved_;
};

std::map<std::string, std::string> read_report(const std::string& path) {
  std::map<std::string, std::string> fields;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    auto const colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    // One space after the colon is dropped, so "ignored: 2 3" gives "2 3". Lines without a colon
    // are skipped, and a repeated key keeps its last value.
    if (!value.empty() && value[0] == ' ') value.erase(0, 1);
    fields[line.substr(0, colon)] = value;
  }
  return fields;
}

}  // namespace

TEST(ZuProcess, ExitIsReportedWithItsCode) {
  struct row_t {
    const char* name;
    std::string command;
    const char* code;
  };
  // Exit status 1 and the hang-up signal (1) are different endings.
  for (row_t const& row :
       {row_t{"ExitStatus3", helper("exit 3"), "status 3"}, row_t{"ExitStatus1", helper("exit 1"), "status 1"},
        row_t{"KilledBySignal9", "exec " + helper("signal 9"), "signal 9"},
        row_t{"HungUp", "exec " + helper("signal 1"), "signal 1"},
        row_t{"ProgramMissing", "/nonexistent/ravlo-test-program", "status 127"}}) {
    SCOPED_TRACE(row.name);
    // In the rows with "exec", the helper takes over the shell's process, so its death by signal
    // is the child's own end. The missing program ends with status 127.
    zu::zu_process_t process(row.command);
    observer_t seen(process);
    process.start(false);
    EXPECT_EQ(seen.started, 1) << "started_signal comes before start returns";
    ASSERT_TRUE(run_until([&] { return !seen.codes.empty(); }));
    EXPECT_EQ(seen.codes, std::vector<std::string>{row.code});
    EXPECT_EQ(seen.error_lines, std::vector<std::string>{""}) << "the error output is read only when asked";
    EXPECT_FALSE(process.active());
  }
}

// The updater's failure is reported with its last words; they still reach the panel's
// own standard error, where they went before they were read.
TEST(ZuProcess, WatchedErrorOutputGivesItsLastLineWithTheEnd) {
  zu::zu_process_t process(helper("say 'first words' say '  the last words  ' exit 3"));
  process.watch_error_output();
  observer_t seen(process);
  testing::internal::CaptureStderr();
  process.start(false);
  bool const ended = run_until([&] { return !seen.codes.empty(); });
  std::string const passed_on = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(ended);
  EXPECT_EQ(seen.codes, std::vector<std::string>{"status 3"});
  // Only the last line is kept, with its outer spaces trimmed. The copy passed on to stderr keeps
  // both lines as written.
  EXPECT_EQ(seen.error_lines, std::vector<std::string>{"the last words"});
  EXPECT_NE(passed_on.find("first words\n  the last words  \n"), std::string::npos) << passed_on;
}

TEST(ZuProcess, StopEndsTheChildWithSigterm) {
  zu::zu_process_t process("exec " + helper("block"));
  observer_t seen(process);
  process.start(false);
  ASSERT_TRUE(process.active());
  // The helper is exec'd and does not handle SIGTERM, so it ends by signal 15.
  process.stop();
  ASSERT_TRUE(run_until([&] { return !seen.codes.empty(); }));
  EXPECT_EQ(seen.codes, std::vector<std::string>{"signal 15"});
  EXPECT_FALSE(process.active());
  process.stop();  // idle: nothing to signal
}

TEST(ZuProcess, StartWithoutForceWhileActiveOnlyLogs) {
  std::string const command = "exec " + helper("block");
  zu::zu_process_t process(command);
  observer_t seen(process);
  process.start(false);
  testing::internal::CaptureStderr();
  // A second start without force while the child runs starts nothing and only writes the "already
  // active" line.
  process.start(false);
  std::string const log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(seen.started, 1);
  EXPECT_NE(log.find("zu_process: '" + command + "' already active"), std::string::npos) << log;
  process.stop();
  ASSERT_TRUE(run_until([&] { return !seen.codes.empty(); }));
  EXPECT_EQ(seen.codes.size(), 1u);
}

TEST(ZuProcess, EarlierChildOfAForcedStartLeavesTheLaterOneActive) {
  zu::zu_process_t process(helper("exit 4"));
  observer_t seen(process);
  process.start(false);
  process.set_command("exec " + helper("block"));
  // The forced start runs the blocking command while the first child may still be running.
  process.start(true);
  EXPECT_EQ(seen.started, 2);
  // The first child's exit is reported, but it must not clear active(), which now belongs to the
  // later child.
  ASSERT_TRUE(run_until([&] { return seen.codes.size() == 1; }));
  EXPECT_EQ(seen.codes[0], "status 4");
  EXPECT_TRUE(process.active()) << "the later child still runs";
  process.stop();
  ASSERT_TRUE(run_until([&] { return seen.codes.size() == 2; }));
  EXPECT_EQ(seen.codes[1], "signal 15");
  EXPECT_FALSE(process.active());
}

TEST(ZuProcess, ExitLineNamesTheCommandSetMeanwhile) {
  threshold_guard_t threshold(zu::level_debug);
  std::string const command = helper("exit 0");
  zu::zu_process_t process(command);
  observer_t seen(process);
  testing::internal::CaptureStderr();
  process.start(false);
  // The command is changed while the child runs. The debug start line names the old command, and
  // the exit line names the new one.
  process.set_command("next-command");
  bool const ended = run_until([&] { return !seen.codes.empty(); });
  std::string const log = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(ended);
  EXPECT_NE(log.find("zu_process:  command: " + command), std::string::npos) << log;
  EXPECT_NE(log.find("zu_process: 'next-command' exited with status:0"), std::string::npos) << log;
}

TEST(ZuProcess, TwoChildrenEndingTogetherAreBothReported) {
  zu::zu_process_t first(helper("exit 4"));
  zu::zu_process_t second(helper("exit 5"));
  observer_t first_seen(first), second_seen(second);
  // A snapshot of this thread's children, so the two new pids can be told apart from any earlier
  // ones.
  std::vector<int> const before = zu_test::children_of_this_thread();
  first.start(false);
  second.start(false);
  std::vector<int> const started = zu_test::new_children(before, zu_test::children_of_this_thread());
  ASSERT_EQ(started.size(), 2u);
  // Both have ended before the main loop runs again: one reaping pass, maybe after a
  // single SIGCHLD, has to find both.
  for (int pid : started) ASSERT_TRUE(zu_test::wait_until_ended(pid));
  ASSERT_TRUE(run_until([&] { return !first_seen.codes.empty() && !second_seen.codes.empty(); }));
  EXPECT_EQ(first_seen.codes, std::vector<std::string>{"status 4"});
  EXPECT_EQ(second_seen.codes, std::vector<std::string>{"status 5"});
}

TEST(ZuProcess, ExitDuringANestedLoopOfAHandOverIsReportedAfterIt) {
  zu::zu_process_t process(helper("exit 6"));
  observer_t seen(process);
  bool reaped_inside = false, reported_inside = true, item_done = false;
  // The lambda runs as a zu_sync_t hand-over, and a nested loop turns inside it.
  zu::zu_sync_t(
      [&] {
        process.start(false);
        // Reaping goes on in the modal loop; the report waits for the hand-over.
        reaped_inside = run_until([&] { return !process.active(); });
        // 50 ms of further looping gives an early report every chance to arrive, and it still must
        // not.
        zu_test::run_for(std::chrono::milliseconds(50));
        reported_inside = !seen.codes.empty();
        item_done = true;
      },
      0);
  // Once the item has returned, the held report must come through.
  ASSERT_TRUE(run_until([&] { return item_done && !seen.codes.empty(); }));
  EXPECT_TRUE(reaped_inside);
  EXPECT_FALSE(reported_inside);
  EXPECT_EQ(seen.codes, std::vector<std::string>{"status 6"});
}

TEST(ZuProcess, ChildStartsWithDefaultSignalsAndOnlyTheStandardDescriptors) {
  zu_test::temp_dir_t dir;
  std::string const report = dir / "report";

  // What a panel process may carry: its own handler, an ignored signal, a blocked
  // signal, and descriptors without close-on-exec, one of them far up.
  struct sigaction handler = {}, old_usr1, old_pipe;
  handler.sa_handler = [](int) {};
  sigaction(SIGUSR1, &handler, &old_usr1);
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old_pipe);
  sigset_t usr2, old_mask;
  sigemptyset(&usr2);
  sigaddset(&usr2, SIGUSR2);
  pthread_sigmask(SIG_BLOCK, &usr2, &old_mask);
  struct rlimit limit;
  getrlimit(RLIMIT_NOFILE, &limit);
  // Capped at 4096 to stay within the soft limit. For example, a limit of 1024 gives descriptor
  // 1023.
  int const high = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 4096)) - 1;
  int const low = open("/dev/null", O_RDONLY);
  // Neither the dup2 copy nor the descriptor from open has close-on-exec set.
  ASSERT_GE(dup2(low, high), 0);

  zu::zu_process_t process("exec " + helper("report " + report));
  observer_t seen(process);
  process.start(false);
  bool const ended = run_until([&] { return !seen.codes.empty(); });

  // The parent's signal and descriptor state is restored before any ASSERT can return, so a
  // failure cannot leave it changed for later tests.
  close(high);
  close(low);
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  sigaction(SIGPIPE, &old_pipe, nullptr);
  sigaction(SIGUSR1, &old_usr1, nullptr);

  ASSERT_TRUE(ended);
  ASSERT_EQ(seen.codes, std::vector<std::string>{"status 0"});
  auto fields = read_report(report);
  // The parent had SIGUSR1 handled, SIGPIPE ignored and SIGUSR2 blocked. None of that may reach
  // the child.
  EXPECT_EQ(fields["blocked"], "");
  EXPECT_EQ(fields["ignored"], "2 3") << "only SIGINT and SIGQUIT";
  EXPECT_EQ(fields["handled"], "");
  std::istringstream descriptors(fields["descriptors"]);
  // Any descriptor above 2 would be an inherited one, such as the low or high copy made above.
  for (int fd; descriptors >> fd;) EXPECT_LE(fd, 2) << "inherited descriptor " << fd;
}

namespace {

// On Linux, callers of semctl have to define this union themselves.
union semun_t {
  int val;
  struct semid_ds* buf;
  unsigned short* array;
};

// The semaphore sets this process last operated on, with their permission bits.
std::map<int, int> own_semaphore_sets() {
  std::map<int, int> sets;
  struct seminfo info;
  semun_t arg;
  arg.buf = reinterpret_cast<struct semid_ds*>(&info);
  // SEM_INFO fills a seminfo through buf and returns the highest index in use, which bounds the
  // SEM_STAT loop.
  int const highest = semctl(0, 0, SEM_INFO, arg);
  for (int index = 0; index <= highest; ++index) {
    struct semid_ds ds;
    arg.buf = &ds;
    // SEM_STAT takes an index, not an id, and returns the id. Unused indexes fail and are skipped.
    int const id = semctl(index, 0, SEM_STAT, arg);
    if (id < 0) continue;
    // GETPID gives the pid of the last process that operated on the set, so only sets this process
    // touched are kept, with their permission bits.
    if (semctl(id, 0, GETPID) == getpid()) sets[id] = ds.sem_perm.mode & 0777;
  }
  return sets;
}

}  // namespace

TEST(ZuProcess, StartSemaphoreIsTheOwnersAloneAndGoneAfterStart) {
  zu::zu_process_t process(helper("exit 0"));
  observer_t seen(process);
  std::map<int, int> during;
  // The snapshot is taken in started_signal, which fires while start is still running, so the
  // start semaphore still exists at that point.
  process.started_signal.connect([&] { during = own_semaphore_sets(); });
  process.start(false);
  ASSERT_EQ(during.size(), 1u);
  // 0600 gives the owner alone read and alter rights.
  EXPECT_EQ(during.begin()->second, 0600);
  EXPECT_TRUE(own_semaphore_sets().empty()) << "the set outlived the start";
  ASSERT_TRUE(run_until([&] { return !seen.codes.empty(); }));
}

TEST(ZuProcess, DestroyedObjectGetsNoReport) {
  bool reported = false;
  std::vector<int> const before = zu_test::children_of_this_thread();
  {
    zu::zu_process_t process(helper("exit 0"));
    // This handler is connected to an object that is destroyed at the end of this block, before
    // its child has exited.
    process.exited_signal.connect([&](const zu::child_exit_t&) { reported = true; });
    process.start(false);
  }
  std::vector<int> const first = zu_test::new_children(before, zu_test::children_of_this_thread());
  ASSERT_EQ(first.size(), 1u);
  ASSERT_TRUE(zu_test::wait_until_ended(first[0]));
  // The later child's report comes from a reaping pass that finds the first one too.
  zu::zu_process_t later(helper("exit 0"));
  observer_t seen(later);
  later.start(false);
  ASSERT_TRUE(run_until([&] { return !seen.codes.empty(); }));
  // The destroyed object's handler must not run, even though its child is reaped during the later
  // child's pass.
  EXPECT_FALSE(reported);
}
