#include "common/child_setup.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/sem.h>
#include <unistd.h>

#include <cerrno>

namespace zu {
namespace child {

namespace {

void close_between(unsigned int low, unsigned int high) noexcept {
  if (low > high) return;
  if (close_range(low, high, 0) == 0) return;
  // Kernels before 5.9 lack close_range; descriptors above the soft limit cannot exist
  // unless it was lowered after they were opened.
  struct rlimit limit;
  unsigned int last = 1023;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur > 0)
    last = static_cast<unsigned int>(limit.rlim_cur - 1);
  if (last > high) last = high;
  for (unsigned int fd = low; fd <= last; ++fd) close(static_cast<int>(fd));
}

}  // namespace

void reset_after_fork(int keep_fd) noexcept {
  struct sigaction action = {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = SIG_DFL;
  // SIGKILL, SIGSTOP and the C library's internal signals refuse the change: skipped.
  for (int number = 1; number < NSIG; ++number) sigaction(number, &action, nullptr);
  action.sa_handler = SIG_IGN;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGQUIT, &action, nullptr);

  if (keep_fd >= 3) {
    close_between(3, static_cast<unsigned int>(keep_fd) - 1);
    close_between(static_cast<unsigned int>(keep_fd) + 1, ~0U);
  } else {
    close_between(3, ~0U);
  }

  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_UNBLOCK, &all, nullptr);
}

void wait_at_semaphore(int set_id) noexcept {
  struct sembuf op = {};
  op.sem_num = 0;
  op.sem_op = -1;
  op.sem_flg = 0;
  // Any failure other than an interruption means the parent removed the set: go on.
  while (semop(set_id, &op, 1) != 0 && errno == EINTR) {}
}

}  // namespace child
}  // namespace zu
