#pragma once

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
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

}  // namespace zu_test
