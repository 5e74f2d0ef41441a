/*
 * Tests a handful of small system helpers, each test on its own. The kill wrapper is checked
 * against pid values it must refuse and against a forked child before and after it is reaped. The
 * backtrace flag is process-wide, so the backtrace test sets it back to false before it ends. The
 * thread launcher gets a pair of promises that the test and the started thread use to signal each
 * other, so the test can read the thread's attributes while it is still alive.
 */
#include "common/zu_sys_utils.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <future>
#include <string>

namespace {

TEST(Kill, NeverSignalsPidZeroOrBelow) {
  // Signal 0 only checks: for 0 or -1 the system would accept it for a whole
  // process group or every process.
  for (int pid : {0, -1, -12345}) {
    SCOPED_TRACE(pid);
    // Cleared first so that ESRCH can only come from the wrapper, which must answer as the system
    // call does for a process that is not there.
    errno = 0;
    EXPECT_EQ(zu_utils::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
  }
}

TEST(Kill, SignalsALiveProcessAndReportsAGoneOne) {
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child waits in pause until a signal arrives, and the default action of SIGTERM ends it, so
  // waitpid reports it as killed by that signal.
  if (child == 0) {
    ::pause();
    ::_exit(0);
  }
  EXPECT_EQ(zu_utils::kill(child, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  errno = 0;
  EXPECT_EQ(zu_utils::kill(child, 0), -1);  // reaped: no such process any more
  EXPECT_EQ(errno, ESRCH);
}

TEST(Backtrace, EmptyUnlessWanted) {
  zu_utils::set_backtrace_wanted(false);
  EXPECT_EQ(zu_utils::backtrace(), "");
  zu_utils::set_backtrace_wanted(true);
  std::string line = zu_utils::backtrace();
  // Set back at once so that later tests get the empty answer again.
  zu_utils::set_backtrace_wanted(false);
  // rfind from position 0 is a prefix test: it gives 0 only when the line starts with "TRACE: ".
  EXPECT_EQ(line.rfind("TRACE: ", 0), 0u) << line;
  ASSERT_FALSE(line.empty());
  EXPECT_EQ(line.back(), '\n');
  // The only newline being the last byte shows that the whole trace is one line.
  EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line";
}

// started tells the test that the function is running; release lets the function return.
struct thread_check_t {
  std::promise<void> started;
  std::promise<void> release;
};

void* wait_for_release(void* argument) {
  auto* check = static_cast<thread_check_t*>(argument);
  // The future is taken before started is set: once started is set, the test may release and
  // return, destroying check, and this local future keeps the shared state alive for the wait.
  std::future<void> release = check->release.get_future();
  check->started.set_value();
  release.wait();
  return nullptr;
}

TEST(ThreadForFunc, RunsTheFunctionDetached) {
  thread_check_t check;
  std::future<void> started = check.started.get_future();
  pthread_t id = zu_utils::_thread_for_func(&wait_for_release, &check, "test_thread");
  ASSERT_EQ(started.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // While it waits it still exists, so its attributes can be read.
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_getattr_np(id, &attributes), 0);
  int state = 0;
  pthread_attr_getdetachstate(&attributes, &state);
  pthread_attr_destroy(&attributes);
  EXPECT_EQ(state, PTHREAD_CREATE_DETACHED);
  // Nothing joins the detached thread; once released, it ends on its own.
  check.release.set_value();
}

TEST(SleepMsec, BlocksAtLeastThatLong) {
  auto start = std::chrono::steady_clock::now();
  zu_utils::sleep_msec(30);
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(elapsed, std::chrono::milliseconds(30));
  // The upper bound only catches a sleep that hangs.
  EXPECT_LT(elapsed, std::chrono::seconds(10));
}

TEST(RunAsRoot, GivesTheCommandsStatus) { EXPECT_EQ(zu_utils::run_as_root("exit 4", ""), 4); }

TEST(GetActionDescription, DescribesKnownWordsOnEveryCall) {
  const struct {
    const char* word;
    const char* description;
  } cases[] = {
      {"rename", "has been renamed"},
      {"quarantine", "has been moved to Quarantine"},
      {"remove", "has been removed"},
      {"ignore", "has been ignored"},
      {"report", "has been reported"},
      {"cure", "has been cured"},
      {"nothing", "nothing"},
      {"shred", "shred"},
      {"", ""},
  };
  // Two passes show that a second call gives the same text as the first; words with no phrase,
  // such as shred and the empty word, come back unchanged.
  for (int call = 0; call < 2; ++call) {
    for (const auto& row : cases) {
      SCOPED_TRACE(row.word);
      EXPECT_EQ(zu_utils::get_action_description(row.word), row.description);
    }
  }
}

}  // namespace
