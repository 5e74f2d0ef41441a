#include "common/zu_output.h"

#include "common/unique_fd.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace zu {
namespace {

// The running command: its pid and the parent's ends of the three pipes. Whatever
// way a call leaves, the destructor closes the pipes and reaps the child, so no
// descriptor stays open and no zombie stays behind.
struct command_child_t {
  pid_t pid = -1;
  unique_fd out;  // the child's standard output, read
  unique_fd in;   // the child's standard input, written
  unique_fd err;  // the child's standard error, read

  command_child_t() = default;
  command_child_t(const command_child_t&) = delete;
  command_child_t& operator=(const command_child_t&) = delete;
  ~command_child_t() { close_and_wait(); }

  void close_and_wait() {
    out.reset();
    in.reset();
    err.reset();
    if (pid > 0) {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
      pid = -1;
    }
  }
};

// Runs in the forked child of a possibly threaded process: async-signal-safe calls only.
[[noreturn]] void exec_child(const char* command, int stdin_fd, int stdout_fd, int stderr_fd, long open_max) {
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, nullptr);
  // Lift the pipe ends above 2 first, so placing one cannot overwrite another.
  int in = ::fcntl(stdin_fd, F_DUPFD, 3);
  int out = ::fcntl(stdout_fd, F_DUPFD, 3);
  int err = ::fcntl(stderr_fd, F_DUPFD, 3);
  if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) {
    ::_exit(127);
  }
  if (::close_range(3, ~0U, 0) < 0) {
    for (long fd = 3; fd < open_max; ++fd) ::close(static_cast<int>(fd));
  }
  ::execl("/bin/sh", "sh", "-c", command, static_cast<char*>(nullptr));
  ::_exit(127);
}

// A pipe's read and write ends; false when it cannot be made.
bool make_pipe(unique_fd (&ends)[2]) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) < 0) return false;
  ends[0].reset(fds[0]);
  ends[1].reset(fds[1]);
  return true;
}

// The three-pipe open; false when a pipe or the fork cannot be made. The child's ends
// are closed here as the call returns, whichever way.
bool open_child(const std::string& command, command_child_t& child) {
  unique_fd out[2], in[2], err[2];
  if (!make_pipe(out) || !make_pipe(in) || !make_pipe(err)) return false;
  long open_max = ::sysconf(_SC_OPEN_MAX);
  if (open_max < 0 || open_max > INT_MAX) open_max = 1024;
  pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) exec_child(command.c_str(), in[0].get(), out[1].get(), err[1].get(), open_max);
  child.pid = pid;
  child.out = std::move(out[0]);
  child.in = std::move(in[1]);
  child.err = std::move(err[0]);
  // A full input pipe must not block us while the command waits for us to read.
  ::fcntl(child.in.get(), F_SETFL, ::fcntl(child.in.get(), F_GETFL) | O_NONBLOCK);
  return true;
}

// A write to a command that stopped reading raises SIGPIPE, which would end the
// panel. The signal is blocked on this thread for the call, and one raised by our
// own write is taken back out of the pending set.
class sigpipe_guard_t {
public:
  sigpipe_guard_t() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set_, &old_);
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
  }
  ~sigpipe_guard_t() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  sigpipe_guard_t(const sigpipe_guard_t&) = delete;
  sigpipe_guard_t& operator=(const sigpipe_guard_t&) = delete;

  void consume() {
    if (was_pending_) return;
    timespec zero{0, 0};
    while (sigtimedwait(&set_, nullptr, &zero) < 0 && errno == EINTR) {}
  }

private:
  sigset_t set_;
  sigset_t old_;
  bool was_pending_ = false;
};

// Reads what is ready on `fd` into `sink` (null: dropped); closes `fd` at end of file.
// Past the size limit the data is still read, so the command never blocks on us.
void read_ready(unique_fd& fd, std::string* sink, bool& too_long) {
  char buffer[65536];
  ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
  if (n < 0) {
    if (errno == EINTR || errno == EAGAIN) return;
    fd.reset();
    return;
  }
  if (n == 0) {
    fd.reset();
    return;
  }
  if (sink == nullptr) return;
  if (sink->size() + static_cast<std::size_t>(n) > max_output_size) {
    too_long = true;
    return;
  }
  sink->append(buffer, static_cast<std::size_t>(n));
}

}  // namespace

std::string get_output(const std::string& command, const std::string& input, std::string* error_output) {
  sigpipe_guard_t sigpipe;
  command_child_t child;
  if (!open_child(command, child)) throw std::logic_error("cannot popen2");

  std::string result;
  if (error_output != nullptr) error_output->clear();
  bool too_long = false;
  std::size_t written = 0;
  if (input.empty()) child.in.reset();

  while (child.out || child.err || child.in) {
    pollfd fds[3];
    int count = 0;
    int out_at = -1, err_at = -1, in_at = -1;
    if (child.out) {
      out_at = count;
      fds[count++] = {child.out.get(), POLLIN, 0};
    }
    if (child.err) {
      err_at = count;
      fds[count++] = {child.err.get(), POLLIN, 0};
    }
    if (child.in) {
      in_at = count;
      fds[count++] = {child.in.get(), POLLOUT, 0};
    }
    if (::poll(fds, static_cast<nfds_t>(count), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (out_at >= 0 && fds[out_at].revents != 0) read_ready(child.out, &result, too_long);
    if (err_at >= 0 && fds[err_at].revents != 0) read_ready(child.err, error_output, too_long);
    if (in_at >= 0 && fds[in_at].revents != 0) {
      ssize_t n = ::write(child.in.get(), input.data() + written, input.size() - written);
      if (n > 0) {
        written += static_cast<std::size_t>(n);
        if (written == input.size()) child.in.reset();
      } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
        if (errno == EPIPE) sigpipe.consume();
        child.in.reset();
        if (written == 0) {
          child.close_and_wait();
          throw std::logic_error("cannot fwrite");
        }
        // The command stopped reading part-way: the rest of the input is dropped.
      }
    }
  }
  child.close_and_wait();
  if (too_long) throw std::logic_error("command output too long");
  return result;
}

int zu_system(const std::string& command, const std::string& input) {
  std::string output = get_output("(" + command + " 2>&1) 1>/dev/null; echo $?;", input, nullptr);
  std::size_t begin = 0, end = output.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(output[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(output[end - 1]))) --end;
  std::string status = output.substr(begin, end - begin);
  if (status.empty()) return -1;
  errno = 0;
  char* stop = nullptr;
  long value = std::strtol(status.c_str(), &stop, 10);
  if (errno != 0 || *stop != '\0' || value < INT_MIN || value > INT_MAX) return -1;
  return static_cast<int>(value);
}

std::string shell_quote(const std::string& value) {
  std::string quoted = "'";
  for (char c : value) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  quoted += "'";
  return quoted;
}

}  // namespace zu
