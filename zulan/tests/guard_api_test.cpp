/*
 * Tests the guard API client against monitor_double_t, which listens on the socket files a test
 * names, so a socket left out plays a process that is not running. The fixture points the task
 * socket, the main socket and the pid file into a temporary directory, and sent() turns the
 * double's log into "<socket file> <- <request>" lines so each test can compare whole request
 * sequences. For the signal fallbacks, a child_t runs the monitor double program, its pid goes
 * into the pid file, and that program records each signal it receives in a file the test reads.
 * Commands given no answer are treated as accepted.
 */
#include "zulan/guard_api.h"

#include "common/guard_conf.h"
#include "common/zu_values.h"
#include "test_support/monitor_double.h"
#include "test_support/temp_dir.h"
#include "test_support/wait_until.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

namespace {

using zu_test::monitor_double_t;
using guard = zu::guard_api_t;

// A child process started for a test and killed at the end if still running.
class child_t {
public:
  // Runs the program; with `wait_ready` reads its "ready" line first.
  child_t(const std::vector<std::string>& argv, bool wait_ready) {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    // argv[0] must be a full path because execv does not search PATH; if exec fails the child
    // leaves with 127 through _exit, so the forked copy runs no destructors or atexit handlers of
    // the test.
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      // execv needs a null-terminated char* array, and these pointers stay valid because the child
      // never returns from this block.
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    ::close(out[1]);
    // Blocks only until the first output, at most 15 bytes, so the whole "ready" line need not
    // arrive. The parent has already closed its write end, so a child that dies or fails to exec
    // gives 0 from read and the constructor throws.
    if (wait_ready) {
      char line[16] = {};
      if (::read(out[0], line, sizeof line - 1) <= 0) throw std::runtime_error("child not ready");
    }
    ::close(out[0]);
  }
  // Kills and reaps any child not yet seen to exit, so neither a running process nor a zombie
  // outlives the test.
  ~child_t() {
    if (!exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  int pid() const { return pid_; }
  // Whether the child ended within the limit.
  bool wait_exit(std::chrono::milliseconds limit) {
    // Polls waitpid with WNOHANG until it reaps this pid. Once it is reaped, exited_ must stay
    // true so the destructor does not signal a pid that is gone. On timeout exited_ stays false
    // and the destructor still kills the child.
    if (!zu_test::wait_until([&] { return ::waitpid(pid_, nullptr, WNOHANG) == pid_; }, limit)) return false;
    return exited_ = true;
  }
  // Returns true only while waitpid with WNOHANG reports this child as still running (result 0).
  bool alive() const { return !exited_ && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

private:
  // Stays -1 until fork; inside the child fork returns 0, which selects the exec branch.
  int pid_ = -1;
  bool exited_ = false;
};

class GuardApi : public ::testing::Test {
protected:
  // This body runs after api_ is already built from conf_. The api sees these values and the later
  // change in ShortSocketSettingFailsTheStateQuery, so it reads the settings when it is called,
  // not when it is built.
  GuardApi() {
    conf_.socket = "local:" + task_path();
    conf_.main_socket = "local:" + main_path();
    conf_.pid_file = pid_path();
  }

  std::string task_path() const { return dir_ / "task.sock"; }
  std::string main_path() const { return dir_ / "main.sock"; }
  std::string pid_path() const { return dir_ / "marlix.pid"; }
  std::string signal_log() const { return dir_ / "signals"; }

  // Writes the pid padded with leading blanks and a trailing newline, a form the api still has to
  // read as the pid.
  void write_pid(long pid) { std::ofstream(pid_path()) << "  " << pid << "\n"; }

  // The requests as "<socket file> <- <request string>".
  static std::vector<std::string> sent(const monitor_double_t& peer) {
    // Keeps only what follows the last '/', so ".../task.sock" becomes "task.sock"; with no slash,
    // rfind gives npos, and npos + 1 wraps to 0, which keeps the whole name.
    std::vector<std::string> lines;
    for (const auto& r : peer.requests())
      lines.push_back(r.socket.substr(r.socket.rfind('/') + 1) + " <- " + r.request);
    return lines;
  }

  // The file-monitor double's process for the signal fallbacks.
  std::unique_ptr<child_t> start_monitor_process() {
    // Waits for the child's first output so the process is up before its pid is written to the pid
    // file.
    std::unique_ptr<child_t> child(new child_t({ZU_MARLIX_DOUBLE, signal_log()}, true));
    write_pid(child->pid());
    return child;
  }
  std::string signals_received() { return zu_test::read_file(signal_log()); }

  zu_test::temp_dir_t dir_;
  zu::guard_conf_t conf_;
  guard api_{conf_};
  // Main-process requests carry this "user:<name>" argument to say whose task they concern.
  const std::string user_ = "user:" + zu::values::user();
};

// Requests with no argument end in a blank, and the exclude path goes out raw, blank included.
// Enum value 6 is out of range and still sends "undefined", and the largest 32-bit unsigned,
// 4294967295, is sent unchanged.
TEST_F(GuardApi, SendsTheExactRequestOfEachOperation) {
  const struct {
    const char* name;
    std::function<void(guard&)> call;
    const char* request;
  } rows[] = {
      {"HqModeOn", [](guard& g) { g.set_hq_mode(true); }, "0.1 RavloUnixZU task set_hq_mode 1"},
      {"HqModeOff", [](guard& g) { g.set_hq_mode(false); }, "0.1 RavloUnixZU task set_hq_mode 0"},
      {"ExcludeWithBlanks", [](guard& g) { g.exclude("/home/u/a b"); }, "0.1 RavloUnixZU task exclude /home/u/a b"},
      {"ClearStats", [](guard& g) { g.clear_stats(); }, "0.1 RavloUnixZU task clear_stats "},
      {"GetStatistics", [](guard& g) { g.get_statistics(); }, "0.1 RavloUnixZU task get_stat "},
      {"ActionCure", [](guard& g) { g.send_action(guard::action_cure, 17, false, true); },
       "0.1 RavloUnixZU task file_action cure 17 0 1"},
      {"ActionRename", [](guard& g) { g.send_action(guard::action_rename, 1, true, true); },
       "0.1 RavloUnixZU task file_action rename 1 1 1"},
      {"ActionQuarantine", [](guard& g) { g.send_action(guard::action_quarantine, 2, false, true); },
       "0.1 RavloUnixZU task file_action quarantine 2 0 1"},
      {"ActionDelete", [](guard& g) { g.send_action(guard::action_delete, 3, false, true); },
       "0.1 RavloUnixZU task file_action remove 3 0 1"},
      {"ActionIgnore", [](guard& g) { g.send_action(guard::action_ignore, 4, true, false); },
       "0.1 RavloUnixZU task file_action ignore 4 1 0"},
      {"ActionNone", [](guard& g) { g.send_action(guard::action_undefined, 5, false, false); },
       "0.1 RavloUnixZU task file_action undefined 5 0 0"},
      {"ActionOutOfRange", [](guard& g) { g.send_action(static_cast<guard::action_t>(6), 4294967295u, false, false); },
       "0.1 RavloUnixZU task file_action undefined 4294967295 0 0"},
  };
  // A fresh peer per row means each row's log holds only that row's request.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    monitor_double_t peer({task_path()});
    row.call(api_);
    EXPECT_EQ(api_.get_error(), "");
    EXPECT_EQ(sent(peer), std::vector<std::string>{std::string("task.sock <- ") + row.request});
  }
}

// The first word of the reply message picks the state: "1 0" gives paused and "0 4711" gives
// running. An empty or unreadable message also counts as paused, and only the task socket is
// asked.
TEST_F(GuardApi, ReadsTheStateFromTheStatusReply) {
  const struct {
    const char* name;
    std::string reply;
    int status;
  } rows[] = {
      {"Paused", monitor_double_t::reply("success", "1 0"), guard::status_paused},
      {"Running", monitor_double_t::reply("success", "0 4711"), guard::status_running},
      {"EmptyMessageCountsAsPaused", monitor_double_t::reply("success", ""), guard::status_paused},
      {"UnreadableMessageCountsAsPaused", monitor_double_t::reply("success", "x"), guard::status_paused},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    monitor_double_t peer({task_path(), main_path()});
    peer.answer("status", row.reply);
    EXPECT_EQ(api_.get_status(), row.status);
    EXPECT_EQ(sent(peer), std::vector<std::string>{"task.sock <- 0.1 RavloUnixZU task status "});
  }
}

// If the task socket answers "error", or is absent, the main process is asked for get_pid, and an
// error reply there means stopped. With neither socket the result is not_running, and the error
// text stays empty.
TEST_F(GuardApi, FallsBackToTheMainProcessForTheState) {
  {
    // The user's process answers "error": the main process decides.
    monitor_double_t peer({task_path(), main_path()});
    peer.answer("status", monitor_double_t::reply("error", "no task"));
    peer.answer("get_pid", monitor_double_t::reply("error", "whatever"));
    EXPECT_EQ(api_.get_status(), guard::status_stopped);
    EXPECT_EQ(sent(peer), (std::vector<std::string>{"task.sock <- 0.1 RavloUnixZU task status ",
                                                    "main.sock <- 0.1 RavloUnixZU main get_pid "}));
  }
  {
    // No user's socket file: the user's process is not even tried.
    monitor_double_t peer({main_path()});
    EXPECT_EQ(api_.get_status(), guard::status_stopped);
    EXPECT_EQ(sent(peer), std::vector<std::string>{"main.sock <- 0.1 RavloUnixZU main get_pid "});
  }
  // Neither socket: no connection at all, and no failure.
  EXPECT_EQ(api_.get_status(), guard::status_not_running);
  EXPECT_EQ(api_.get_error(), "");
}

// "loc" is shorter than the "local:" prefix, so the address cannot be read and the query fails
// before any connection is tried.
TEST_F(GuardApi, ShortSocketSettingFailsTheStateQuery) {
  conf_.socket = "loc";
  EXPECT_EQ(api_.get_status(), guard::status_not_running);
  EXPECT_EQ(api_.get_error(), "invalid socket address 'loc'");
}

// The reply is read as name-value pairs. Each call starts from zero, so names missing from the
// second reply, such as scanned, read 0 rather than carrying over.
TEST_F(GuardApi, ReadsTheCountersByName) {
  monitor_double_t peer({task_path()});
  peer.answer("get_stat", monitor_double_t::reply("success", "scanned 120 viruses 2 cured 1 unknown 9 scanned 121"));
  const guard::statistics_t s = api_.get_statistics();
  EXPECT_EQ(s.scanned, 121u);  // a later pair replaces an earlier one
  EXPECT_EQ(s.viruses, 2u);
  EXPECT_EQ(s.cured, 1u);
  EXPECT_EQ(s.malicious + s.skipped + s.suspicious + s.moved + s.deleted, 0u);

  peer.answer("get_stat", monitor_double_t::reply("success", "malicious 3 skipped 4 suspicious 5 moved 6 deleted 7"));
  const guard::statistics_t t = api_.get_statistics();
  EXPECT_EQ(t.malicious, 3u);
  EXPECT_EQ(t.skipped, 4u);
  EXPECT_EQ(t.suspicious, 5u);
  EXPECT_EQ(t.moved, 6u);
  EXPECT_EQ(t.deleted, 7u);
  EXPECT_EQ(t.scanned, 0u);
}

// The monitor's refusals reach the caller as the error text.
TEST_F(GuardApi, ReportsTheMonitorsErrorReplies) {
  // Only file_action puts the "cannot send action - " prefix before the monitor's text; the other
  // operations report the bare text.
  const struct {
    const char* name;
    const char* command;
    std::function<void(guard&)> call;
    std::string error;
  } rows[] = {
      {"ClearStats", "clear_stats", [](guard& g) { g.clear_stats(); }, "busy"},
      {"GetStatistics", "get_stat", [](guard& g) { EXPECT_EQ(g.get_statistics().scanned, 0u); }, "busy"},
      {"HqMode", "set_hq_mode", [](guard& g) { g.set_hq_mode(true); }, "busy"},
      {"Exclude", "exclude", [](guard& g) { g.exclude("/x"); }, "busy"},
      {"Action", "file_action", [](guard& g) { g.send_action(guard::action_cure, 1, false, true); },
       "cannot send action - busy"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    monitor_double_t peer({task_path()});
    peer.answer(row.command, monitor_double_t::reply("error", "busy"));
    row.call(api_);
    EXPECT_EQ(api_.get_error(), row.error);
  }
}

// The error text survives exclude but is reset by get_status.
TEST_F(GuardApi, ClearsTheErrorTextExceptOnExclude) {
  monitor_double_t peer({task_path()});
  peer.answer("clear_stats", monitor_double_t::reply("error", "cannot clear"));
  api_.clear_stats();
  EXPECT_EQ(api_.get_error(), "cannot clear");
  api_.exclude("/tmp/restored");
  EXPECT_EQ(api_.get_error(), "cannot clear");
  api_.get_status();
  EXPECT_EQ(api_.get_error(), "");
}

// With no socket at all, the error is the prefix followed by the connection failure's cause.
TEST_F(GuardApi, ActionWithoutMonitorFailsWithTheCause) {
  api_.send_action(guard::action_cure, 1, false, true);
  EXPECT_EQ(api_.get_error().rfind("cannot send action - ", 0), 0u) << api_.get_error();
}

TEST_F(GuardApi, StartSendsOnlyStartTaskWhenTheMainProcessAgrees) {
  monitor_double_t peer({task_path(), main_path()});
  api_.start();
  EXPECT_EQ(api_.get_error(), "");
  EXPECT_EQ(sent(peer), std::vector<std::string>{"main.sock <- 0.1 RavloUnixZU main start_task " + user_});
}

// The refusal text follows "cannot start: ", and the user's process is told to stop over its own
// socket. Because it answered, the process in the pid file gets no signal.
TEST_F(GuardApi, RefusedStartIsReportedAndStopsTheUsersProcess) {
  auto process = start_monitor_process();
  monitor_double_t peer({task_path(), main_path()});
  peer.answer("start_task", monitor_double_t::reply("error", "no licence"));
  api_.start();
  EXPECT_EQ(api_.get_error(), "cannot start: no licence");
  EXPECT_EQ(sent(peer), (std::vector<std::string>{"main.sock <- 0.1 RavloUnixZU main start_task " + user_,
                                                  "task.sock <- 0.1 RavloUnixZU task stop "}));
  EXPECT_TRUE(process->alive());  // the user's process answered: no signal
  EXPECT_EQ(signals_received(), "");
}

// With no sockets, the process in the pid file gets CONT and then INT and exits, and the start
// still reports failure.
TEST_F(GuardApi, StartWithoutDaemonInterruptsTheMonitorProcess) {
  auto process = start_monitor_process();
  api_.start();
  ASSERT_TRUE(process->wait_exit(std::chrono::seconds(5)));
  const std::string got = signals_received();
  EXPECT_NE(got.find("CONT\n"), std::string::npos) << got;
  EXPECT_NE(got.find("INT\n"), std::string::npos) << got;
  EXPECT_EQ(api_.get_error().rfind("cannot start: ", 0), 0u) << api_.get_error();
}

TEST_F(GuardApi, StartWithoutDaemonAndPidFileSaysNotRunning) {
  api_.start();
  EXPECT_EQ(api_.get_error().rfind("cannot start: ", 0), 0u) << api_.get_error();
  EXPECT_NE(api_.get_error().find("Marlix Guard is not running"), std::string::npos) << api_.get_error();
}

// A pid file is outside input: nothing but the monitor's own process is signalled.
TEST_F(GuardApi, StopSignalsNoOtherProcess) {
  // sleep is a live unrelated program, and true gives a pid that has exited and been reaped.
  // Together with 0, -1 and the test's own pid, each pid must be refused, leaving stop_task on the
  // main socket as the only way out.
  child_t other({"/bin/sleep", "30"}, false);
  child_t dead({"/bin/true"}, false);
  ASSERT_TRUE(dead.wait_exit(std::chrono::seconds(5)));
  const struct {
    const char* name;
    long pid;
  } rows[] = {
      {"Zero", 0}, {"Negative", -1}, {"Dead", dead.pid()}, {"OtherProgram", other.pid()}, {"Self", ::getpid()},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    write_pid(row.pid);
    monitor_double_t peer({main_path()});
    peer.answer("start_task", monitor_double_t::reply("error", "refused"));
    api_.start();
    // SIGINT could not go out, so the main process is asked to stop the task.
    EXPECT_EQ(sent(peer), (std::vector<std::string>{"main.sock <- 0.1 RavloUnixZU main start_task " + user_,
                                                    "main.sock <- 0.1 RavloUnixZU main stop_task " + user_}));
  }
  EXPECT_TRUE(other.alive());
}

// The task process's "error" reply to restart sets no error text and triggers no fallback to the
// main socket.
TEST_F(GuardApi, RestartAsksTheUsersProcessOnly) {
  monitor_double_t peer({task_path(), main_path()});
  peer.answer("restart", monitor_double_t::reply("error", "ignored"));
  api_.restart();
  EXPECT_EQ(api_.get_error(), "");
  EXPECT_EQ(sent(peer), std::vector<std::string>{"task.sock <- 0.1 RavloUnixZU task restart "});
}

// With no task socket, restart_task goes to the main socket with the user argument.
TEST_F(GuardApi, RestartFallsBackToTheMainProcess) {
  monitor_double_t peer({main_path()});
  api_.restart();
  EXPECT_EQ(api_.get_error(), "");
  EXPECT_EQ(sent(peer), std::vector<std::string>{"main.sock <- 0.1 RavloUnixZU main restart_task " + user_});
}

// With no sockets, the process in the pid file gets a single HUP and keeps running.
TEST_F(GuardApi, RestartWithoutDaemonHangsUpTheMonitorProcess) {
  auto process = start_monitor_process();
  api_.restart();
  EXPECT_EQ(api_.get_error(), "");
  // The signal is delivered before kill returns to a process of ours that waits for it.
  zu_test::wait_until([this] { return !signals_received().empty(); }, std::chrono::seconds(5));
  EXPECT_EQ(signals_received(), "HUP\n");
  EXPECT_TRUE(process->alive());
}

// Without a pid file the error is exactly "Marlix Guard is not running". With pid 0, a reaped pid
// or an unrelated program, the error is "cannot restart: ..." and the unrelated process survives.
TEST_F(GuardApi, RestartWithoutDaemonOrMonitorProcessFails) {
  api_.restart();  // no pid file
  EXPECT_EQ(api_.get_error(), "Marlix Guard is not running");
  child_t other({"/bin/sleep", "30"}, false);
  child_t dead({"/bin/true"}, false);
  ASSERT_TRUE(dead.wait_exit(std::chrono::seconds(5)));
  for (long pid : {0L, static_cast<long>(dead.pid()), static_cast<long>(other.pid())}) {
    SCOPED_TRACE(pid);
    write_pid(pid);
    api_.restart();
    EXPECT_EQ(api_.get_error().rfind("cannot restart: ", 0), 0u) << api_.get_error();
  }
  EXPECT_TRUE(other.alive());
}

// The monitor's word for delete is "remove", and any value outside the enum, -1 included, gives
// "undefined".
TEST(GuardApiWords, ActionWordsFollowTheMonitorsVocabulary) {
  EXPECT_EQ(guard::action_word(guard::action_undefined), "undefined");
  EXPECT_EQ(guard::action_word(guard::action_delete), "remove");
  EXPECT_EQ(guard::action_word(static_cast<guard::action_t>(-1)), "undefined");
}

}  // namespace
