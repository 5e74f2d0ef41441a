#include "common/zu_process.h"

#include "common/child_setup.h"
#include "common/children_manager.h"
#include "common/error_tail.h"
#include "common/semaphore.h"
#include "common/unique_fd.h"
#include "common/zu_error.h"
#include "common/zu_log.h"
#include "common/zu_sync.h"

#include <boost/format.hpp>
#include <boost/weak_ptr.hpp>
#include <fcntl.h>
#include <libintl.h>
#include <signal.h>
#include <sys/ipc.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <memory>

namespace zu {

namespace {

// The start semaphore is private to this process and its child: owner access only.
int const semaphore_mode = 0600;

}  // namespace

class zu_process_t::impl {
public:
  explicit impl(const std::string& command) : command_(command) {}
  ~impl() {
    // A child reaped later must find nothing of this object.
    for (auto& connection : connections_) connection.second.disconnect();
  }
  impl(const impl&) = delete;
  impl& operator=(const impl&) = delete;

  void start(const boost::shared_ptr<impl>& self, bool force);
  void stop() {
    int const child = pid_;
    if (child != 0) kill(child, SIGTERM);
  }
  bool active() const { return pid_ != 0; }

  // The exit handler registered with the children manager (GTK thread).
  void exited(const boost::weak_ptr<impl>& self, int child, const child_exit_t& exit);
  // Its second half, run by the hand-over.
  void exit_async(const child_exit_t& exit);

  started_signal_t started;
  exited_signal_t exited_signal;
  std::string command_;
  bool watch_errors_ = false;

private:
  std::atomic<int> pid_{0};
  std::map<int, boost::signals2::connection> connections_;  // children not yet reaped
};

void zu_process_t::impl::start(const boost::shared_ptr<impl>& self, bool force) {
  if (!force && pid_ != 0) {
    if (log_admits(level_alert))  // the text is composed only when it will be written
      log_at(level_alert, "zu_process: " + (boost::format(gettext("'%s' already active")) % command_).str());
    return;
  }
  children_manager_t& manager = children_manager_t::instance();

  // The child writes one byte here when it cannot exec; a successful exec closes it.
  // Without the pipe the start goes on; a failed exec then shows only as exit code 1.
  int exec_fds[2] = {-1, -1};
  if (pipe2(exec_fds, O_CLOEXEC) != 0) exec_fds[0] = exec_fds[1] = -1;
  unique_fd exec_read(exec_fds[0]);
  unique_fd exec_write(exec_fds[1]);
  // Everything the child needs is read before the fork: after it the child may only
  // make async-signal-safe calls.
  std::string const command = command_;
  char const* const command_text = command.c_str();
  boost::shared_ptr<error_tail_t> errors;
  if (watch_errors_) errors = error_tail_t::make();
  int const error_fd = errors ? errors->child_end() : -1;

  pid_t pid;
  {
    // Held from before the fork until the exit handler is registered: the command
    // cannot run, and so cannot end, unseen.
    dazuko::semaphore_t semaphore(IPC_PRIVATE, semaphore_mode);
    semaphore.lock();
    int const set_id = semaphore.set_id();

    pid = fork();
    if (pid < 0) throw zu_error_t("", "zu_process: fork() failed", errno);
    if (pid == 0) {
      if (error_fd >= 0) dup2(error_fd, 2);
      child::reset_after_fork(exec_write.get());
      child::wait_at_semaphore(set_id);
      execl("/bin/sh", "sh", "-c", command_text, static_cast<char*>(nullptr));
      if (exec_write.get() >= 0) {
        char const failed = 1;
        ssize_t const written = write(exec_write.get(), &failed, 1);
        (void)written;
      }
      _exit(1);
    }

    exec_write.reset();
    if (errors) errors->watch(errors);
    log_at(level_debug, "zu_process:  command: " + command);
    boost::weak_ptr<impl> weak = self;
    connections_[pid] = manager.add_handler_for(
        [weak, pid, errors](const child_exit_t& exit) {
          child_exit_t told = exit;
          if (errors) told.error_line = errors->last_line();
          if (boost::shared_ptr<impl> me = weak.lock()) me->exited(weak, pid, told);
        },
        pid);
    pid_ = pid;
    started();
  }  // the set is removed here, which lets the child go on to its exec

  if (exec_read.get() >= 0) {
    bool exec_failed = false;
    char byte;
    for (;;) {
      ssize_t const got = read(exec_read.get(), &byte, 1);
      if (got > 0) {
        exec_failed = true;
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      break;
    }
    if (exec_failed) log_at(level_alert, "zu_process: execl(/bin/sh, sh, -c, " + command + ") failed");
  }
}

void zu_process_t::impl::exited(const boost::weak_ptr<impl>& self, int child, const child_exit_t& exit) {
  connections_.erase(child);
  // After a forced start the earlier child may end first: it must not make the
  // object look idle while the later one still runs.
  int expected = child;
  pid_.compare_exchange_strong(expected, 0);
  zu_sync_t(
      [self, exit] {
        if (boost::shared_ptr<impl> me = self.lock()) me->exit_async(exit);
      },
      0);
}

void zu_process_t::impl::exit_async(const child_exit_t& exit) {
  if (log_admits(level_debug)) {
    std::string const how = exit.signal != 0 ? (boost::format("ended by signal:%d") % exit.signal).str()
                                             : (boost::format("exited with status:%d") % exit.status).str();
    log_at(level_debug, (boost::format("zu_process: '%s' %s") % command_ % how).str());
  }
  exited_signal(exit);
}

zu_process_t::zu_process_t(const std::string& command)
    : impl_(new impl(command)), started_signal(impl_->started), exited_signal(impl_->exited_signal) {}

void zu_process_t::set_command(const std::string& command) { impl_->command_ = command; }

std::string zu_process_t::get_command() const { return impl_->command_; }

void zu_process_t::watch_error_output() { impl_->watch_errors_ = true; }

void zu_process_t::start(bool force) { impl_->start(impl_, force); }

void zu_process_t::stop() { impl_->stop(); }

bool zu_process_t::active() const { return impl_->active(); }

}  // namespace zu
