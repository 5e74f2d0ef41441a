#pragma once

#include "test_support/wait_until.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace zu_test {

// The program under test, started as a user would; test programs define ZU_PANEL_PROGRAM.

// One start of the panel with its own home folder; killed at the end if still running.
class panel_process_t {
public:
  panel_process_t(const std::string& home, std::vector<std::string> arguments, const std::string& output,
                  const std::vector<std::string>& extra_environment = {}) {
    // An extra "NAME=value" replaces the inherited variable (the first of a name wins);
    // an extra "NAME" alone removes it.
    auto const name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    auto const replaced = [&](const std::string& entry) {
      if (name_of(entry) == "HOME") return true;
      for (const std::string& extra : extra_environment)
        if (name_of(entry) == name_of(extra)) return true;
      return false;
    };
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e)
      if (!replaced(*e)) environment.push_back(*e);
    environment.push_back("HOME=" + home);
    for (const std::string& extra : extra_environment)
      if (extra.find('=') != std::string::npos) environment.push_back(extra);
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
  int wait_exit(std::chrono::milliseconds deadline = std::chrono::seconds(60)) {
    int status = 0;
    // Polls the child's end: there is nothing to wait on with a deadline.
    if (!wait_until([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, deadline)) return -1;
    ended_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  pid_t pid() const { return pid_; }

private:
  pid_t pid_ = -1;
  bool ended_ = false;
};

}  // namespace zu_test
