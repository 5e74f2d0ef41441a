// Plays the child process in the child-process tests. Arguments are steps, done in order:
//   report FILE  write the blocked signals, the non-default signal actions and the open
//                descriptors to FILE, one "name: numbers" line each
//   exit N       end with status N
//   signal N     send signal N to itself
//   block        wait until a signal ends the process
//   say TEXT     write TEXT and a line feed to standard error
#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

void report(const char* path) {
  std::ofstream out(path);
  sigset_t mask;
  sigprocmask(SIG_BLOCK, nullptr, &mask);
  out << "blocked:";
  for (int number = 1; number < NSIG; ++number)
    if (sigismember(&mask, number) == 1) out << ' ' << number;
  out << "\nignored:";
  for (int number = 1; number < NSIG; ++number) {
    struct sigaction action;
    if (sigaction(number, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) out << ' ' << number;
  }
  out << "\nhandled:";
  for (int number = 1; number < NSIG; ++number) {
    struct sigaction action;
    if (sigaction(number, nullptr, &action) == 0 && action.sa_handler != SIG_IGN && action.sa_handler != SIG_DFL)
      out << ' ' << number;
  }
  out << "\ndescriptors:";
  // The report's own descriptors (the file, the directory) are not the child's heritage.
  out.flush();
  DIR* dir = opendir("/proc/self/fd");
  int const own = dir != nullptr ? dirfd(dir) : -1;
  while (dir != nullptr) {
    struct dirent* entry = readdir(dir);
    if (entry == nullptr) break;
    if (entry->d_name[0] == '.') continue;
    int const fd = std::atoi(entry->d_name);
    std::string target(256, '\0');
    ssize_t const length = readlink((std::string("/proc/self/fd/") + entry->d_name).c_str(), &target[0], target.size());
    target.resize(length > 0 ? static_cast<size_t>(length) : 0);
    if (fd == own || target == path) continue;
    out << ' ' << fd;
  }
  if (dir != nullptr) closedir(dir);
  out << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string const step = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : "";
    if (step == "report") {
      report(value);
      ++i;
    } else if (step == "exit") {
      return std::atoi(value);
    } else if (step == "signal") {
      kill(getpid(), std::atoi(value));
      ++i;
    } else if (step == "say") {
      std::string const line = std::string(value) + "\n";
      ssize_t const written = write(2, line.data(), line.size());
      (void)written;
      ++i;
    } else if (step == "block") {
      // A failing test may never stop us: go when the test process goes.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() == 1) return 101;
      for (;;) pause();
    } else {
      return 100;
    }
  }
  return 0;
}
