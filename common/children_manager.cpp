/*
 * Maps each registered child pid to a signal of exit handlers. The SIGCHLD handler only writes a
 * byte to a nonblocking pipe. A GLib watch on the pipe's read end drains it and reaps every
 * registered pid with WNOHANG. Ended children are collected while the lock is held, and their
 * signals fire after it is released. add wakes the pipe itself, so a child that ended before it
 * was registered is reaped on the next watch pass.
 */
#include "common/children_manager.h"

#include "common/guarded.h"
#include "common/zu_error.h"

#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>
#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace zu {

class children_manager_t::impl {
public:
  typedef boost::signals2::signal<void(const child_exit_t&)> exit_signal_t;

  impl();
  impl(const impl&) = delete;
  impl& operator=(const impl&) = delete;

  boost::signals2::connection add(const boost::function<void(const child_exit_t&)>& handler, int pid);
  void remove(int pid);
  void clear();
  void reap();

  static void sigchld_handler(int);
  static gboolean watch_cb(gint fd, GIOCondition condition, gpointer data);

private:
  // There is one signal per pid, so several handlers share one reap. The shared_ptr keeps a signal
  // alive after its entry is erased, until reap has fired it.
  std::map<int, boost::shared_ptr<exit_signal_t>> handlers_;
  std::mutex lock_;  // guards handlers_; never held while handlers run
};

namespace {

// Written by the SIGCHLD handler; set once, before the handler is installed.
int wake_fd = -1;

// The handler calls this, so it does nothing but a write, which is async-signal-safe.
void wake() noexcept {
  char const one = 1;
  ssize_t const written = write(wake_fd, &one, 1);  // a full pipe already wakes the watch
  (void)written;
}

// A child ended by a signal gets the signal number and keeps status 0, while a normal exit gets
// the exit status and keeps signal 0. For example, exit(1) gives status 1, and SIGHUP gives signal
// 1.
child_exit_t exit_of(int status) {
  child_exit_t exit;
  if (WIFSIGNALED(status))
    exit.signal = WTERMSIG(status);
  else
    exit.status = WEXITSTATUS(status);
  return exit;
}

}  // namespace

children_manager_t::impl::impl() {
  int fds[2];
  // O_NONBLOCK stops the handler from blocking on a full pipe and lets the drain loop end once the
  // pipe is empty. O_CLOEXEC keeps the pipe out of exec'd children.
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) throw zu_error_t("", "cannot create pipe", errno);
  wake_fd = fds[1];
  g_unix_fd_add(fds[0], G_IO_IN, &impl::watch_cb, this);

  struct sigaction action = {};
  action.sa_handler = &impl::sigchld_handler;
  // SA_RESTART makes system calls that SIGCHLD interrupts elsewhere resume rather than fail with
  // EINTR.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGCHLD, &action, nullptr);
}

void children_manager_t::impl::sigchld_handler(int) {
  // The interrupted code may be inspecting errno, and write can change it.
  int const saved = errno;
  wake();
  errno = saved;
}

gboolean children_manager_t::impl::watch_cb(gint fd, GIOCondition, gpointer data) {
  char bytes[256];
  // Draining every byte folds many SIGCHLDs into one reap pass. Returning TRUE keeps the watch
  // installed.
  while (read(fd, bytes, sizeof bytes) > 0) {}
  static_cast<impl*>(data)->reap();
  return TRUE;
}

boost::signals2::connection children_manager_t::impl::add(const boost::function<void(const child_exit_t&)>& handler,
                                                          int pid) {
  boost::signals2::connection connection;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // operator[] creates the entry on the first add for a pid, and later adds connect to the same
    // signal.
    boost::shared_ptr<exit_signal_t>& exit_signal = handlers_[pid];
    if (!exit_signal) exit_signal.reset(new exit_signal_t);
    connection = exit_signal->connect(handler);
  }
  // The wake happens after the lock is released, and reaping runs later on the watch's thread, not
  // in this call.
  wake();
  return connection;
}

void children_manager_t::impl::remove(int pid) {
  boost::shared_ptr<exit_signal_t> dropped;  // released after the lock
  std::lock_guard<std::mutex> guard(lock_);
  auto const found = handlers_.find(pid);
  if (found == handlers_.end()) return;
  dropped = found->second;
  handlers_.erase(found);
}

void children_manager_t::impl::clear() {
  // Declared before the guard, the swapped-out map is destroyed after the unlock, so the signals
  // are torn down outside the lock.
  std::map<int, boost::shared_ptr<exit_signal_t>> dropped;
  std::lock_guard<std::mutex> guard(lock_);
  dropped.swap(handlers_);
}

void children_manager_t::impl::reap() {
  std::vector<std::pair<boost::shared_ptr<exit_signal_t>, child_exit_t>> ended;
  {
    std::lock_guard<std::mutex> guard(lock_);
    for (auto it = handlers_.begin(); it != handlers_.end();) {
      int status = 0;
      pid_t result;
      do {
        // Any result other than the pid itself, such as 0 for a child still running or an error,
        // keeps the entry for a later pass.
        result = waitpid(it->first, &status, WNOHANG);
      } while (result < 0 && errno == EINTR);
      if (result == it->first) {
        ended.emplace_back(it->second, exit_of(status));
        it = handlers_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // A handler may start or register another child, so the lock is free by now.
  for (auto& exit : ended) guarded("child exit", [&] { (*exit.first)(exit.second); });
}

children_manager_t::children_manager_t() : impl_(new impl) {}

children_manager_t::~children_manager_t() {
  // Only a process ending through exit() gets here; the watch may not run again.
  sigset_t chld;
  sigemptyset(&chld);
  sigaddset(&chld, SIGCHLD);
  // This blocks SIGCHLD only in the calling thread, before the handlers are dropped.
  pthread_sigmask(SIG_BLOCK, &chld, nullptr);
  impl_->clear();
}

children_manager_t& children_manager_t::instance() {
  static children_manager_t manager;
  return manager;
}

boost::signals2::connection children_manager_t::add_handler_for(
    const boost::function<void(const child_exit_t&)>& handler, int pid) {
  return impl_->add(handler, pid);
}

void children_manager_t::remove_handlers_for(const int& pid) { impl_->remove(pid); }

}  // namespace zu
