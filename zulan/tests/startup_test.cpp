// The real program, started twice under one home folder: one instance per user,
// the second hands its request over to the first.
#include "common/tests/gui_fixture.h"
#include "common/zu_sync.h"
#include "test_support/env_guard.h"
#include "test_support/scanner_double_log.h"
#include "test_support/temp_dir.h"
#include "zulan/tests/panel_process.h"
#include "zulan/tests/raw_client.h"
#include "zulan/tests/session_manager_double.h"
#include "zulan/zu_main.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

using zu_test::panel_process_t;
using zu_test::read_file;
using zu_test::wait_until;

class Startup : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "no display";
    mkdir(ravlo_dir().c_str(), 0755);
    // The log at debug in a file of its own, so the requests the first instance
    // serves can be read there. Stored scan paths must never replace those of --scan.
    std::ofstream conf(ravlo_dir() + "/ravlo-zu.conf");
    conf << "Log = " << log_path() << "\nLevel = debug\nToTrayOnClose = No\nScanPathes = /stored/path\n";
  }

  std::string ravlo_dir() const { return home_.path() + "/.ravlo"; }
  std::string log_path() const { return home_.path() + "/panel.log"; }
  std::string output() const { return home_.path() + "/output.txt"; }
  std::string log() const { return read_file(log_path()); }

  // The first instance is up once its server takes connections.
  bool serving() const {
    const std::string path = ravlo_dir() + "/.ravlo-zu";
    return wait_until([&] {
      const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
      const bool taken = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      close(fd);
      return taken;
    });
  }

  zu_test::temp_dir_t home_;
};

TEST_F(Startup, SecondStartShowsTheFirstAndHandsOverItsScan) {
  panel_process_t first(home_.path(), {}, output());
  ASSERT_TRUE(serving()) << read_file(output());
  // The command line keeps only paths that exist.
  const std::string a = home_.path() + "/a", b = home_.path() + "/b c";
  mkdir(a.c_str(), 0755);
  mkdir(b.c_str(), 0755);
  panel_process_t second(home_.path(), {"--scan", a, b}, output());
  EXPECT_EQ(second.wait_exit(), 0);
  EXPECT_TRUE(wait_until([this] { return log().find("command: show") != std::string::npos; })) << log();
  EXPECT_TRUE(wait_until([&] {
    return log().find("command: scan, args:  " + a + ",\"" + b + "\"") != std::string::npos;
  })) << log();
  EXPECT_EQ(log().find("command: scan, args:  /stored/path"), std::string::npos) << log();
  EXPECT_NE(log().find("Zulan already started"), std::string::npos);
  kill(first.pid(), SIGTERM);
  EXPECT_EQ(first.wait_exit(), 0);
}

// What a first start with --scan and these arguments scans, and what its journal says.
struct scan_case {
  const char* name;
  std::vector<std::string> arguments;  // names in the home folder; "a" exists, "none" does not
  std::vector<std::string> scanned;    // names in the home folder, or a full path
  std::string absent;                  // the names the journal lists as absent, or ""
};

// Names the row in test output instead of its bytes.
void PrintTo(const scan_case& row, std::ostream* out) { *out << row.name; }

class StartupScan : public Startup, public ::testing::WithParamInterface<scan_case> {
protected:
  void SetUp() override {
    Startup::SetUp();
    std::ofstream(ravlo_dir() + "/ravlo-zu.conf", std::ios::app)
        << "Scanner = " << zu_test::scanner_double_program() << "\n";
    for (const char* name : {"a", "marker"}) mkdir((home_.path() + "/" + name).c_str(), 0755);
  }
  std::string in_home(const std::string& name) const { return name[0] == '/' ? name : home_.path() + "/" + name; }

  zu_test::scanner_double_log_t scanner_log_{home_.path() + "/scanner.txt"};
};

// A mistyped folder must not send the scan to the stored paths, nor pass unsaid.
TEST_P(StartupScan, ScansWhatExistsAndNamesWhatDoesNot) {
  const scan_case& row = GetParam();
  std::vector<std::string> arguments{"--scan"};
  for (const std::string& name : row.arguments) arguments.push_back(in_home(name));
  panel_process_t first(home_.path(), arguments, output());
  ASSERT_TRUE(serving()) << read_file(output());
  // A scan handed over later: whatever the start scanned reached the scanner before it.
  panel_process_t second(home_.path(), {"--scan", in_home("marker")}, home_.path() + "/second.txt");
  EXPECT_EQ(second.wait_exit(), 0) << read_file(home_.path() + "/second.txt");
  ASSERT_TRUE(wait_until([&] { return scanner_log_.text().find("in:" + in_home("marker")) != std::string::npos; }))
      << scanner_log_.text() << log();

  std::vector<std::string> scanned;
  for (const std::string& line : scanner_log_.lines("in:"))
    if (!line.empty() && line[0] != '-') scanned.push_back(line);
  std::vector<std::string> expected;
  for (const std::string& name : row.scanned) expected.push_back(in_home(name));
  expected.push_back(in_home("marker"));
  EXPECT_EQ(scanned, expected) << scanner_log_.text();

  const std::string absent = "journal: Scanner: these paths are absent: ";
  if (row.absent.empty()) {
    EXPECT_EQ(log().find(absent), std::string::npos) << log();
  } else {
    EXPECT_NE(log().find(absent + in_home(row.absent) + "\n"), std::string::npos) << log();
  }
  kill(first.pid(), SIGTERM);
  EXPECT_EQ(first.wait_exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, StartupScan,
                         ::testing::Values(scan_case{"Existing", {"a"}, {"a"}, ""},
                                           scan_case{"Absent", {"none"}, {}, "none"},
                                           scan_case{"AbsentBesideExisting", {"none", "a"}, {"a"}, "none"},
                                           // A bare --scan scans the stored paths.
                                           scan_case{"NoPath", {}, {"/stored/path"}, ""}),
                         [](const ::testing::TestParamInfo<scan_case>& info) { return std::string(info.param.name); });

// A second start tells whoever typed the paths which of them name nothing, and fails
// when none does: there was nothing to hand over.
TEST_F(Startup, SecondStartNamesAbsentPathsAndFailsWhenNoneExists) {
  panel_process_t first(home_.path(), {}, output());
  ASSERT_TRUE(serving()) << read_file(output());
  const std::string a = home_.path() + "/a", none = home_.path() + "/none";
  mkdir(a.c_str(), 0755);
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    int status;
  } rows[] = {{"OnlyAbsent", {"--scan", none}, 1}, {"AbsentBesideExisting", {"--scan", none, a}, 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string said = home_.path() + "/second-" + row.name + ".txt";
    panel_process_t second(home_.path(), row.arguments, said);
    EXPECT_EQ(second.wait_exit(), row.status) << read_file(said);
    EXPECT_NE(read_file(said).find("these paths are absent: " + none + "\n"), std::string::npos) << read_file(said);
  }
  // Only the path that exists was handed over.
  EXPECT_TRUE(wait_until([&] { return log().find("command: scan, args:  " + a + "\n") != std::string::npos; }))
      << log();
  EXPECT_EQ(log().find("command: scan, args:  " + none), std::string::npos) << log();
  kill(first.pid(), SIGTERM);
  EXPECT_EQ(first.wait_exit(), 0);
}

// A lock held by a process that serves nothing: the second start tries for a few
// seconds, then says that its request was not handed over and ends with a failure, so
// that a script which passed --scan learns its paths were not taken.
TEST_F(Startup, SecondStartWhoseFirstDoesNotAnswerSaysSoAndFails) {
  const std::string pid_file = ravlo_dir() + "/.ravlo-zu.pid";
  const pid_t holder = fork();
  if (holder == 0) {
    const int fd = open(pid_file.c_str(), O_RDWR | O_CREAT, 0644);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fd < 0 || fcntl(fd, F_SETLK, &lock) != 0) _exit(1);
    pause();
    _exit(0);
  }
  // The holder has the lock once a probe from here sees it.
  ASSERT_TRUE(wait_until([&] {
    const int fd = open(pid_file.c_str(), O_RDONLY);
    if (fd < 0) return false;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    const bool locked = fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    close(fd);
    return locked;
  }));
  panel_process_t second(home_.path(), {}, output());
  EXPECT_EQ(second.wait_exit(), 1);
  EXPECT_NE(log().find("alert"), std::string::npos) << log();
  EXPECT_NE(log().find("Cannot hand the request over to the running panel"), std::string::npos) << log();
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
}

// Holds the pid file's lock in this process, as a running first instance would.
class pid_lock_t {
public:
  explicit pid_lock_t(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_CREAT, 0644)) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    held_ = fd_ >= 0 && fcntl(fd_, F_SETLK, &lock) == 0;
  }
  ~pid_lock_t() {
    if (fd_ >= 0) close(fd_);
  }
  pid_lock_t(const pid_lock_t&) = delete;
  pid_lock_t& operator=(const pid_lock_t&) = delete;
  bool held() const { return held_; }

private:
  int fd_;
  bool held_ = false;
};

// A listening socket whose backlog is full takes no connection for a moment: a flood of
// another user's once made second starts lose their --scan paths. The second start
// tries again until the socket takes it, then hands both requests over.
TEST_F(Startup, SecondStartWaitsForABusySocket) {
  pid_lock_t lock(ravlo_dir() + "/.ravlo-zu.pid");
  ASSERT_TRUE(lock.held());
  // The first instance's socket, played by this test: it listens, accepts nothing yet.
  const std::string path = ravlo_dir() + "/.ravlo-zu";
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 0), 0);
  std::vector<int> fillers;
  for (bool full = false; !full && fillers.size() < 64;) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    full = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0;
    if (full) {
      EXPECT_EQ(errno, EAGAIN);
      close(fd);
    } else {
      fillers.push_back(fd);
    }
  }

  const std::string a = home_.path() + "/a";
  mkdir(a.c_str(), 0755);
  panel_process_t second(home_.path(), {"--scan", a}, output());
  ASSERT_TRUE(wait_until([this] { return log().find("takes no connection yet") != std::string::npos; }, 10s))
      << log() << read_file(output());

  // Room in the backlog again: the fillers go, and the second start's requests are served.
  // The queue is first in, first out, so the second start's connection comes after them.
  for (int fd : fillers) {
    close(fd);
    close(accept(listener, nullptr, nullptr));
  }
  std::vector<std::string> requests;
  for (int served = 0; served < 2; ++served) {
    pollfd ready{listener, POLLIN, 0};
    ASSERT_EQ(poll(&ready, 1, 10000), 1);
    zu_test::raw_client_t peer(accept(listener, nullptr, nullptr));
    std::string request;
    ASSERT_TRUE(peer.read_string(request));
    requests.push_back(request);
    ASSERT_TRUE(peer.send(zu_test::frame("success") + zu_test::frame("")));
    std::string end;
    EXPECT_TRUE(peer.read_string(end));  // the end of the session
    EXPECT_EQ(end, "");
  }
  close(listener);
  EXPECT_EQ(requests, (std::vector<std::string>{"0.1 RavloUnixZU zu_main show ", "0.1 RavloUnixZU zu_main scan " + a}));
  EXPECT_EQ(second.wait_exit(), 0) << log();
}

// Another user must not reach the panel's socket at all: the user folder is the
// owner's alone, whether this start makes it or an earlier version left it open. Root,
// as the file monitor may run, still reaches it.
TEST_F(Startup, UserFolderIsTheOwnersAlone) {
  chmod(home_.path().c_str(), 0755);  // others may pass through the home folder
  // The settings come through --conf, so that the user folder can be missing.
  const std::string conf = home_.path() + "/ravlo-zu.conf";
  ASSERT_EQ(rename((ravlo_dir() + "/ravlo-zu.conf").c_str(), conf.c_str()), 0);
  const struct {
    const char* name;
    bool first_run;
  } rows[] = {{"FirstRun", true}, {"LeftOpen", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.first_run) {
      ASSERT_EQ(rmdir(ravlo_dir().c_str()), 0);
    } else {
      ASSERT_EQ(chmod(ravlo_dir().c_str(), 0755), 0);
    }
    panel_process_t first(home_.path(), {"--tray", "--conf", conf}, output());
    ASSERT_TRUE(serving()) << read_file(output());
    struct stat info {};
    ASSERT_EQ(stat(ravlo_dir().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    if (getuid() == 0) {
      const pid_t child = fork();
      if (child == 0) {
        if (setuid(65534) != 0) _exit(2);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, (ravlo_dir() + "/.ravlo-zu").c_str(), sizeof address.sun_path - 1);
        _exit(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno == EACCES ? 0 : 1);
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another user reached the socket";
    }
    kill(first.pid(), SIGTERM);
    first.wait_exit();
  }
}

// A pid file left behind by an ended instance does not make a start a second one.
TEST_F(Startup, LeftoverPidFileDoesNotCount) {
  std::ofstream(ravlo_dir() + "/.ravlo-zu.pid") << "99999\n";
  panel_process_t first(home_.path(), {"--tray"}, output());
  ASSERT_TRUE(serving()) << read_file(output());
  EXPECT_EQ(read_file(ravlo_dir() + "/.ravlo-zu.pid"), std::to_string(first.pid()) + "\n");
  kill(first.pid(), SIGTERM);
  EXPECT_EQ(first.wait_exit(), 0);
}

TEST_F(Startup, QuarantineFolderIsTheUsersAlone) {
  mkdir((ravlo_dir() + "/quarantine").c_str(), 0755);
  panel_process_t first(home_.path(), {"--tray"}, output());
  ASSERT_TRUE(serving()) << read_file(output());
  struct stat info {};
  ASSERT_EQ(stat((ravlo_dir() + "/quarantine").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  kill(first.pid(), SIGTERM);
  EXPECT_EQ(first.wait_exit(), 0);
}

// A logout's or a service manager's signal only wakes the GTK thread, which ends the
// panel the way quit does, asking nothing: what the panel acknowledged but has not yet
// delivered reaches its page first, and the status is 0.
TEST(EndSignalDeathTest, EndsThroughQuitAfterDeliveringWhatWasAcknowledged) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* name;
    int number;
  } rows[] = {{"Term", SIGTERM}, {"Hangup", SIGHUP}, {"Interrupt", SIGINT}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EXIT(
        {
          zu::zu_sync_t::prepare();
          zu::install_signal_handlers();
          const int number = row.number;
          zu::zu_sync_t(
              [number] {
                {
                  zu::zu_sync_t::acknowledged_scope_t acknowledged;
                  zu::zu_sync_t([] { std::fputs("delivered\n", stderr); }, 0);
                }
                kill(getpid(), number);
                // A modal dialog's loop inside this hand-over: the one queued above
                // waits for it, and the signal's end must deliver it.
                for (;;) g_main_context_iteration(nullptr, TRUE);
              },
              0);
          for (;;) g_main_context_iteration(nullptr, TRUE);
        },
        ::testing::ExitedWithCode(0), "delivered");
  }
}

// A second signal ends the panel at once, with its number, even when the main loop
// never got to the first.
TEST(EndSignalDeathTest, SecondSignalEndsAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        zu::install_signal_handlers();
        kill(getpid(), SIGTERM);
        kill(getpid(), SIGHUP);
        for (;;) pause();
      },
      ::testing::ExitedWithCode(SIGHUP), "");
}

TEST_F(Startup, QuitSignalIsLoggedAndEndsWithItsNumber) {
  panel_process_t first(home_.path(), {"--tray"}, output());
  ASSERT_TRUE(serving()) << read_file(output());
  kill(first.pid(), SIGQUIT);
  EXPECT_EQ(first.wait_exit(), SIGQUIT);
  EXPECT_NE(log().find("recieved signal"), std::string::npos) << log();
}

// The panel in the desktop's X session, against a session manager of ours: it offers
// the previous session's id, registers how to clone and restart it under the id handed
// out, answers a save at once, and ends when the session manager says die.
TEST_F(Startup, TakesPartInTheXSession) {
  typedef std::vector<std::string> args_t;
  const std::string program = ZU_PANEL_PROGRAM;
  struct row_t {
    const char* name;
    args_t arguments;
    args_t clone;
    // The restart command is the clone command, the id, then these.
    args_t restart_tail;
  } const rows[] = {
      {"JoinedIdAddsTray", {"--sessionid=abc"}, {program}, {"--tray"}},
      // The separate value stays; the tray option is not given twice.
      {"SeparateIdKeepsShortTray", {"-t", "--sessionid", "abc"}, {program, "-t", "abc"}, {}},
  };
  for (const row_t& row : rows) {
    SCOPED_TRACE(row.name);
    std::ofstream(log_path(), std::ios::trunc).close();
    zu_test::session_manager_double_t manager;
    zu_test::env_guard_t address("SESSION_MANAGER", manager.address().c_str());
    zu_test::env_guard_t authority("ICEAUTHORITY", (home_.path() + "/ice-authority").c_str());
    panel_process_t panel(home_.path(), row.arguments, output());
    ASSERT_TRUE(manager.wait([&] { return manager.properties().count("RestartCommand") != 0; }, 60s))
        << read_file(output());

    // The manager refuses the id it never knew, so the panel registers anew.
    EXPECT_EQ(manager.offered_ids(), (args_t{"abc", ""}));
    const std::string id = manager.client_id();
    ASSERT_FALSE(id.empty());
    auto const properties = manager.properties();
    EXPECT_EQ(properties.at("CloneCommand").type, "LISTofARRAY8");
    EXPECT_EQ(properties.at("CloneCommand").values, row.clone);
    args_t restart = row.clone;
    restart.push_back("--sessionid=" + id);
    restart.insert(restart.end(), row.restart_tail.begin(), row.restart_tail.end());
    EXPECT_EQ(properties.at("RestartCommand").values, restart);
    EXPECT_EQ(properties.at("Program").values, args_t{"ravlo-zu"});
    EXPECT_EQ(properties.at("ProcessID").values, args_t{std::to_string(panel.pid())});
    EXPECT_EQ(properties.at("RestartStyleHint").type, "CARD8");
    EXPECT_EQ(properties.at("RestartStyleHint").values, args_t{std::string(1, '\0')});
    EXPECT_EQ(properties.count("UserID"), 1u);
    EXPECT_EQ(properties.count("CurrentDirectory"), 1u);

    manager.save_yourself();
    ASSERT_TRUE(manager.wait([&] { return !manager.saves_done().empty(); }, 60s)) << log();
    EXPECT_EQ(manager.saves_done(), std::vector<bool>{true});

    manager.die();
    EXPECT_EQ(panel.wait_exit(), 0) << log();
    EXPECT_TRUE(manager.wait([&] { return manager.closed(); }, 10s));
    EXPECT_NE(log().find("received SaveYourSelf xsmp command"), std::string::npos) << log();
    EXPECT_NE(log().find("received Die from xsmp command"), std::string::npos) << log();
  }
}

// A session manager that goes away: the panel leaves the session and runs on.
TEST_F(Startup, RunsOnWhenTheSessionManagerGoes) {
  zu_test::session_manager_double_t manager;
  zu_test::env_guard_t address("SESSION_MANAGER", manager.address().c_str());
  zu_test::env_guard_t authority("ICEAUTHORITY", (home_.path() + "/ice-authority").c_str());
  panel_process_t panel(home_.path(), {"--tray"}, output());
  ASSERT_TRUE(manager.wait([&] { return manager.properties().count("RestartCommand") != 0; }, 60s))
      << read_file(output());
  ASSERT_TRUE(serving()) << read_file(output());
  manager.drop();
  EXPECT_TRUE(wait_until([this] { return log().find("failed to process ICE message") != std::string::npos; })) << log();
  EXPECT_TRUE(wait_until([this] { return log().find("X session closed") != std::string::npos; })) << log();
  EXPECT_TRUE(serving());
  kill(panel.pid(), SIGTERM);
  EXPECT_EQ(panel.wait_exit(), 0);
}

}  // namespace
