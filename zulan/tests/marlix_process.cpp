// Plays the user's file-monitor process for the signal fallbacks: the test runs
// it under the monitor's program name, it notes each signal it receives in the
// file named by its argument, and ends on SIGINT as the monitor does.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace {

int log_fd = -1;
volatile sig_atomic_t interrupted = 0;

void note(int signal) {
  const char* name = signal == SIGCONT ? "CONT\n" : signal == SIGINT ? "INT\n" : "HUP\n";
  (void)!::write(log_fd, name, std::strlen(name));
  if (signal == SIGINT) interrupted = 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  log_fd = ::open(argv[1], O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (log_fd < 0) return 2;
  struct sigaction action {};
  action.sa_handler = note;
  sigemptyset(&action.sa_mask);
  sigaction(SIGCONT, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  // Blocked until sigsuspend, so a signal cannot slip in between test and wait.
  sigset_t blocked, waiting;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGCONT);
  sigaddset(&blocked, SIGINT);
  sigaddset(&blocked, SIGHUP);
  sigprocmask(SIG_BLOCK, &blocked, &waiting);
  (void)!::write(STDOUT_FILENO, "ready\n", 6);
  while (!interrupted) ::sigsuspend(&waiting);
  return 0;
}
