// The real program, started twice under one home folder: one instance per user,
// the second hands its request over to the first.
#include "common/tests/gui_fixture.h"
#include "common/tests/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;

// One start of the panel with its own home folder; killed at the end if still running.
class panel_process_t {
 public:
  panel_process_t(const std::string& home, std::vector<std::string> arguments, const std::string& output) {
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e)
      if (std::string(*e).compare(0, 5, "HOME=") != 0) environment.push_back(*e);
    environment.push_back("HOME=" + home);
    arguments.insert(arguments.begin(), ZU_PANEL_PROGRAM);
    std::vector<char*> argv, envp;
    for (auto& a : arguments) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    for (auto& e : environment) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawn(&pid_, ZU_PANEL_PROGRAM, &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~panel_process_t() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // The exit status, or -1 when the process did not end within the deadline (or
  // ended by a signal it did not handle).
  int wait_exit(std::chrono::milliseconds deadline = 60s) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      const pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        ended_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(10ms);  // polling a child's end; nothing to wait on
    }
    return -1;
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
};

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds deadline = 60s) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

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
  EXPECT_EQ(first.wait_exit(), SIGTERM);
}

// A lock held by a process that serves nothing: the second start reports the
// failed request and still ends well.
TEST_F(Startup, SecondStartWhoseFirstDoesNotAnswerEndsWithZero) {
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
  EXPECT_EQ(second.wait_exit(), 0);
  EXPECT_NE(log().find("alert"), std::string::npos) << log();
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
}

// A pid file left behind by an ended instance does not make a start a second one.
TEST_F(Startup, LeftoverPidFileDoesNotCount) {
  std::ofstream(ravlo_dir() + "/.ravlo-zu.pid") << "99999\n";
  panel_process_t first(home_.path(), {"--tray"}, output());
  ASSERT_TRUE(serving()) << read_file(output());
  EXPECT_EQ(read_file(ravlo_dir() + "/.ravlo-zu.pid"), std::to_string(first.pid()) + "\n");
  kill(first.pid(), SIGTERM);
  EXPECT_EQ(first.wait_exit(), SIGTERM);
}

TEST_F(Startup, QuitSignalIsLoggedAndEndsWithItsNumber) {
  panel_process_t first(home_.path(), {"--tray"}, output());
  ASSERT_TRUE(serving()) << read_file(output());
  kill(first.pid(), SIGQUIT);
  EXPECT_EQ(first.wait_exit(), SIGQUIT);
  EXPECT_NE(log().find("recieved signal"), std::string::npos) << log();
}

}  // namespace
