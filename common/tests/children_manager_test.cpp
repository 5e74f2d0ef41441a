/*
 * Tests the process-wide children manager by forking real children that end before their handler
 * is registered, then driving the test main loop with run_until until the handler has been called.
 * wait_until_ended waits with WNOWAIT, so each child is left unreaped and its exit status is still
 * there for the manager to collect. Children the manager must leave alone are reaped by the test
 * itself with waitpid afterwards. The result of run_until is asserted, so a report that never
 * arrives fails the test instead of hanging it.
 */
#include "common/children_manager.h"

#include "common/tests/children.h"
#include "common/tests/log_capture.h"
#include "common/tests/main_loop.h"
#include "common/zu_error.h"
#include "common/zu_signals.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <thread>

using zu_test::run_until;

namespace {

// A child of our own that ends at once with `code`; waited for until it has ended.
int ended_child(int code) {
  // In the child, _exit ends it at once without running the parent's exit handlers or gtest
  // teardown; a failed fork returns -1 without waiting.
  pid_t const pid = fork();
  if (pid == 0) _exit(code);
  // Waiting without reaping means registration always comes after the exit, and the manager still
  // has to find and reap the zombie.
  if (pid > 0) zu_test::wait_until_ended(pid);
  return pid;
}

}  // namespace

TEST(ChildrenManager, ChildThatEndedBeforeRegistrationIsReported) {
  zu::children_manager_t& manager = zu::children_manager_t::instance();
  int const pid = ended_child(7);
  ASSERT_GT(pid, 0);
  int code = -1;
  // -1 marks the handler as not yet called, because a real exit status is always 0 to 255.
  manager.add_handler_for([&](const zu::child_exit_t& c) { code = c.status; }, pid);
  ASSERT_TRUE(run_until([&] { return code != -1; }));
  EXPECT_EQ(code, 7);
}

// An exit status and a signal with the same number are told apart: a scanner that
// exits with status 1 was not hung up.
TEST(ChildrenManager, ExitStatusAndSignalAreKeptApart) {
  zu::children_manager_t& manager = zu::children_manager_t::instance();
  // Status1 pairs with Hangup because SIGHUP is signal 1 on Linux. Status0 checks that a clean
  // exit counts as success.
  struct row_t {
    const char* name;
    bool by_signal;
    int number;
  } const rows[] = {{"Status1", false, 1}, {"Hangup", true, SIGHUP}, {"Status0", false, 0}, {"Kill", true, SIGKILL}};
  for (const row_t& row : rows) {
    SCOPED_TRACE(row.name);
    pid_t const pid = fork();
    if (pid == 0) {
      if (row.by_signal) {
        // The forked child inherits the parent's signal mask and handlers, so it restores the
        // default action and unblocks the signal before raising it. For SIGKILL these calls fail,
        // and raise kills the child anyway.
        signal(row.number, SIG_DFL);
        sigset_t own;
        sigemptyset(&own);
        sigaddset(&own, row.number);
        sigprocmask(SIG_UNBLOCK, &own, nullptr);
        raise(row.number);
      }
      // The child only reaches 99 if raise did not end it, and that status would then fail the
      // checks below.
      _exit(row.by_signal ? 99 : row.number);
    }
    ASSERT_GT(pid, 0);
    zu_test::wait_until_ended(pid);
    bool reported = false;
    zu::child_exit_t seen;
    manager.add_handler_for(
        [&](const zu::child_exit_t& c) {
          seen = c;
          reported = true;
        },
        pid);
    ASSERT_TRUE(run_until([&] { return reported; }));
    // signal and status are separate fields, and each is 0 when the other applies; succeeded holds
    // only for a normal exit with status 0.
    EXPECT_EQ(seen.signal, row.by_signal ? row.number : 0);
    EXPECT_EQ(seen.status, row.by_signal ? 0 : row.number);
    EXPECT_EQ(seen.succeeded(), !row.by_signal && row.number == 0);
  }
}

TEST(ChildrenManager, EveryHandlerOfAPidRunsOnce) {
  zu::children_manager_t& manager = zu::children_manager_t::instance();
  int const pid = ended_child(2);
  std::vector<int> calls;
  manager.add_handler_for([&](const zu::child_exit_t& c) { calls.push_back(c.status); }, pid);
  manager.add_handler_for([&](const zu::child_exit_t& c) { calls.push_back(10 + c.status); }, pid);
  ASSERT_TRUE(run_until([&] { return calls.size() == 2; }));
  // After both calls have arrived, the loop runs another 50 ms so that a second report of the same
  // pid would show up as extra entries.
  zu_test::run_for(std::chrono::milliseconds(50));
  // {2, 12} also shows that the handlers ran in the order they were added.
  EXPECT_EQ(calls, (std::vector<int>{2, 12}));
}

TEST(ChildrenManager, ThrowingHandlerIsReportedAndOthersStillRun) {
  zu::children_manager_t& manager = zu::children_manager_t::instance();
  int const first = ended_child(1);
  int const second = ended_child(2);
  std::map<int, int> codes;
  for (int pid : {first, second}) {
    manager.add_handler_for(
        [&codes, pid](const zu::child_exit_t& c) {
          codes[pid] = c.status;
          // Each handler throws after recording its status, so the second entry shows that one
          // failing handler does not stop the others.
          throw zu::zu_error_t("", "handler failed");
        },
        pid);
  }
  // The capture starts before the loop runs, because the handlers only run from run_until; the
  // count of 2 expects one logged line per throwing handler.
  zu_test::log_capture_t log(zu::level_alert);
  ASSERT_TRUE(run_until([&] { return codes.size() == 2; }));
  EXPECT_EQ(codes[first], 1);
  EXPECT_EQ(codes[second], 2);
  EXPECT_EQ(log.count("child exit: handler failed"), 2u);
}

TEST(ChildrenManager, UnregisteredOrRemovedChildIsLeftToItsOwner) {
  zu::children_manager_t& manager = zu::children_manager_t::instance();
  int const unregistered = ended_child(3);
  int const removed = ended_child(4);
  bool removed_reported = false;
  manager.add_handler_for([&](const zu::child_exit_t&) { removed_reported = true; }, removed);
  // The handler is removed before any loop pass, so it must never run.
  manager.remove_handlers_for(removed);
  // A registered child's report shows that a reaping pass has run since.
  int const registered = ended_child(5);
  int code = -1;
  manager.add_handler_for([&](const zu::child_exit_t& c) { code = c.status; }, registered);
  ASSERT_TRUE(run_until([&] { return code != -1; }));
  EXPECT_FALSE(removed_reported);

  // waitpid with WNOHANG returns the pid only while the zombie still exists, so this proves the
  // manager reaped neither child and left their statuses intact.
  for (auto const& child : {std::make_pair(unregistered, 3), std::make_pair(removed, 4)}) {
    int status = 0;
    ASSERT_EQ(waitpid(child.first, &status, WNOHANG), child.first);
    EXPECT_EQ(WEXITSTATUS(status), child.second);
  }
}

TEST(ChildrenManager, RegistrationFromAnotherThreadIsReportedOnTheLoopThread) {
  zu::children_manager_t& manager = zu::children_manager_t::instance();
  int const pid = ended_child(9);
  std::thread::id reported_on;
  // The registering thread is joined before the loop runs, so the handler can only run later, on
  // the thread that drives run_until.
  std::thread([&] {
    manager.add_handler_for([&](const zu::child_exit_t&) { reported_on = std::this_thread::get_id(); }, pid);
  }).join();
  ASSERT_TRUE(run_until([&] { return reported_on != std::thread::id(); }));
  EXPECT_EQ(reported_on, std::this_thread::get_id());
}

TEST(Signals, BlockAllTwiceLeavesTheMaskFull) {
  sigset_t mask;
  // block_all runs in a thread of its own so that the test thread's mask stays as it was.
  std::thread([&] {
    zu::signals::block_all();
    zu::signals::block_all();
    // With a null set, pthread_sigmask only reads the current mask.
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  }).join();
  // SIGRTMIN is sampled so that real-time signals are covered too.
  for (int number : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGCHLD, SIGUSR1, SIGPIPE, SIGALRM, SIGRTMIN})
    EXPECT_EQ(sigismember(&mask, number), 1) << number;
}
