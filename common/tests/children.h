#pragma once

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace zu_test {

// The children the calling thread has forked and not yet reaped.
inline std::vector<int> children_of_this_thread() {
  std::ifstream list("/proc/self/task/" + std::to_string(syscall(SYS_gettid)) + "/children");
  std::vector<int> pids;
  for (int pid; list >> pid;) pids.push_back(pid);
  std::sort(pids.begin(), pids.end());
  return pids;
}

// The children in `after` that are not in `before`.
inline std::vector<int> new_children(const std::vector<int>& before, const std::vector<int>& after) {
  std::vector<int> added;
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
  return added;
}

// Blocks until the child has ended, leaving it for its real reaper.
inline bool wait_until_ended(int pid) {
  siginfo_t info;
  int result;
  do {
    result = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

// Runs `operation` in a child of its own that exits 0 when it returns and 1 when it throws;
// the caller reaps it.
inline pid_t fork_operation(const std::function<void()>& operation) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    try {
      operation();
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  return pid;
}

// Kills per case in the tests that kill a save or a quarantine step at random moments:
// `usual` for every test run; ZU_KILL_RUNS raises it (to the hundreds) when the crash
// behaviour itself is under study.
inline int kill_runs(int usual) {
  const char* text = std::getenv("ZU_KILL_RUNS");
  const int wanted = text != nullptr ? std::atoi(text) : 0;
  return wanted > 0 ? wanted : usual;
}

}  // namespace zu_test
