#pragma once
// Measuring helpers shared by the benchmark programs: a program run with its wall time
// and peak memory, a piece of work run in a child process with the same two figures,
// and medians over interleaved rounds.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

struct figure_t {
  double millis = 0;
  double peak_mib = 0;  // peak resident memory
  int status = -1;      // the exit status of a program run
};

inline double since_millis(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Runs a program with its standard output thrown away.
inline figure_t run_program(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  figure_t f;
  auto const start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  int const rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return f;
  int status = 0;
  struct rusage usage;
  std::memset(&usage, 0, sizeof usage);
  wait4(pid, &status, 0, &usage);
  f.millis = since_millis(start);
  f.peak_mib = usage.ru_maxrss / 1024.0;
  f.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return f;
}

inline long status_kib(const char* key) {
  FILE* file = std::fopen("/proc/self/status", "r");
  if (file == nullptr) return 0;
  char line[256];
  long value = 0;
  std::size_t const length = std::strlen(key);
  while (std::fgets(line, sizeof line, file) != nullptr)
    if (std::strncmp(line, key, length) == 0) value = std::atol(line + length);
  std::fclose(file);
  return value;
}

// Runs `work` in a child process: its time, and the peak memory it added to the child.
// A child still working after `limit_seconds` is stopped; its time is then negative.
inline figure_t run_in_child(const std::function<void()>& work, int limit_seconds = 60) {
  int pipe_fds[2];
  figure_t f;
  if (pipe(pipe_fds) != 0) return f;
  pid_t const pid = fork();
  if (pid == 0) {
    close(pipe_fds[0]);
    // Start the peak count at what the child holds now.
    if (FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
      std::fputs("5", refs);
      std::fclose(refs);
    }
    long const base = status_kib("VmRSS:");
    auto const start = std::chrono::steady_clock::now();
    work();
    figure_t done;
    done.millis = since_millis(start);
    done.peak_mib = (status_kib("VmHWM:") - base) / 1024.0;
    done.status = 0;
    ssize_t const written = write(pipe_fds[1], &done, sizeof done);
    _exit(written == sizeof done ? 0 : 1);
  }
  close(pipe_fds[1]);
  if (pid > 0) {
    struct pollfd ready = {pipe_fds[0], POLLIN, 0};
    if (poll(&ready, 1, limit_seconds * 1000) == 1) {
      if (read(pipe_fds[0], &f, sizeof f) != sizeof f) f = figure_t();
    } else {
      kill(pid, SIGKILL);
      f.millis = -1;
    }
    waitpid(pid, nullptr, 0);
  }
  close(pipe_fds[0]);
  return f;
}

// Median time and the largest peak over interleaved rounds of several contenders.
inline std::vector<figure_t> interleaved(int rounds, const std::vector<std::function<figure_t()>>& contenders) {
  std::vector<std::vector<figure_t>> runs(contenders.size());
  for (int r = 0; r < rounds; ++r)
    for (std::size_t c = 0; c < contenders.size(); ++c) {
      // A contender that ran out of time once is not run again.
      if (!runs[c].empty() && runs[c].back().millis < 0) continue;
      runs[c].push_back(contenders[c]());
    }
  std::vector<figure_t> medians;
  for (std::vector<figure_t>& figures : runs) {
    figure_t m = figures.front();
    std::vector<double> times;
    for (const figure_t& f : figures) {
      times.push_back(f.millis);
      m.peak_mib = std::max(m.peak_mib, f.peak_mib);
      if (f.status != m.status) m.status = -1;
    }
    std::sort(times.begin(), times.end());
    m.millis = times.front() < 0 ? -1 : times[times.size() / 2];
    medians.push_back(m);
  }
  return medians;
}

// A fresh folder under TMPDIR (or /tmp) for the generated inputs.
inline std::string temp_folder(const char* name) {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + name + ".XXXXXX";
  if (mkdtemp(&dir[0]) == nullptr) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  return dir;
}

}  // namespace bench
