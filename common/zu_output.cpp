#include "common/zu_output.h"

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

namespace zu {
namespace {

void close_fd(int& fd) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

// The running command: its pid and the parent's ends of the three pipes. Whatever
// way a call leaves, the destructor closes the pipes and reaps the child, so no
// descriptor stays open and no zombie stays behind.
struct command_child_t {
  pid_t pid = -1;
  int out = -1;  // the child's standard output, read
  int in = -1;   // the child's standard input, written
  int err = -1;  // the child's standard error, read

  command_child_t() = default;
  command_child_t(const command_child_t&) = delete;
  command_child_t& operator=(const command_child_t&) = delete;
  ~command_child_t() { close_and_wait(); }

  void close_and_wait() {
    close_fd(out);
    close_fd(in);
    close_fd(err);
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

// The three-pipe open; false when a pipe or the fork cannot be made.
bool open_child(const std::string& command, command_child_t& child) {
  int out[2] = {-1, -1}, in[2] = {-1, -1}, err[2] = {-1, -1};
  auto close_all = [&] {
    for (int* p : {out, in, err}) {
      close_fd(p[0]);
      close_fd(p[1]);
    }
  };
  if (::pipe2(out, O_CLOEXEC) < 0 || ::pipe2(in, O_CLOEXEC) < 0 || ::pipe2(err, O_CLOEXEC) < 0) {
    close_all();
    return false;
  }
  long open_max = ::sysconf(_SC_OPEN_MAX);
  if (open_max < 0 || open_max > INT_MAX) open_max = 1024;
  pid_t pid = ::fork();
  if (pid < 0) {
    close_all();
    return false;
  }
  if (pid == 0) exec_child(command.c_str(), in[0], out[1], err[1], open_max);
  child.pid = pid;
  close_fd(out[1]);
  close_fd(in[0]);
  close_fd(err[1]);
  child.out = out[0];
  child.in = in[1];
  child.err = err[0];
  // A full input pipe must not block us while the command waits for us to read.
  ::fcntl(child.in, F_SETFL, ::fcntl(child.in, F_GETFL) | O_NONBLOCK);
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
void read_ready(int& fd, std::string* sink, bool& too_long) {
  char buffer[65536];
  ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n < 0) {
    if (errno == EINTR || errno == EAGAIN) return;
    close_fd(fd);
    return;
  }
  if (n == 0) {
    close_fd(fd);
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
  if (input.empty()) close_fd(child.in);

  while (child.out >= 0 || child.err >= 0 || child.in >= 0) {
    pollfd fds[3];
    int count = 0;
    int out_at = -1, err_at = -1, in_at = -1;
    if (child.out >= 0) {
      out_at = count;
      fds[count++] = {child.out, POLLIN, 0};
    }
    if (child.err >= 0) {
      err_at = count;
      fds[count++] = {child.err, POLLIN, 0};
    }
    if (child.in >= 0) {
      in_at = count;
      fds[count++] = {child.in, POLLOUT, 0};
    }
    if (::poll(fds, static_cast<nfds_t>(count), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (out_at >= 0 && fds[out_at].revents != 0) read_ready(child.out, &result, too_long);
    if (err_at >= 0 && fds[err_at].revents != 0) read_ready(child.err, error_output, too_long);
    if (in_at >= 0 && fds[in_at].revents != 0) {
      ssize_t n = ::write(child.in, input.data() + written, input.size() - written);
      if (n > 0) {
        written += static_cast<std::size_t>(n);
        if (written == input.size()) close_fd(child.in);
      } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
        if (errno == EPIPE) sigpipe.consume();
        close_fd(child.in);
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
