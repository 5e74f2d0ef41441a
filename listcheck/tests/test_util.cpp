/*
 * Helpers shared by the listcheck tests. run forks a child and executes a program with pipes on
 * its standard input, output and error. It writes the whole input, then polls output and error
 * until both close, and finally waits for the exit status. sign_text drives the test signer
 * through run. hex_bytes, int_le and to_hex convert between hex text and bytes, and write_file
 * writes a file in binary mode.
 */
#include "listcheck/tests/test_util.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace listcheck_test {

namespace {

// Must be called straight after the failing system call, so errno still holds that call's error.
void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

}  // namespace

// Packs the older argument list into run_options.
run_result run(const std::vector<std::string>& argv, const std::string& input,
               const std::function<void()>& on_first_output) {
  run_options options;
  options.input = input;
  options.on_first_output = on_first_output;
  return run(argv, options);
}

run_result run(const std::vector<std::string>& argv, const run_options& options) {
  const std::string& input = options.input;
  // A child that exits without reading its input must not kill the test.
  signal(SIGPIPE, SIG_IGN);
  int out[2], err[2], in[2];
  // O_CLOEXEC keeps the parent's pipe ends out of the program. The dup2 copies on 0, 1 and 2 do
  // not carry the flag, so they survive the exec.
  check(pipe2(out, O_CLOEXEC) == 0 && pipe2(err, O_CLOEXEC) == 0 && pipe2(in, O_CLOEXEC) == 0, "pipe2");
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  check(pid >= 0, "fork");
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // An ignored SIGPIPE stays ignored across exec. Restoring the default action lets a write to a
    // closed pipe kill the program, as it would from a shell.
    signal(SIGPIPE, SIG_DFL);
    // Runs after the dup2 calls, so a hook can replace the standard output set up above.
    if (options.in_child) options.in_child();
    execv(args[0], args.data());
    // Reached only if execv fails. _exit skips the parent's atexit handlers and stdio buffers
    // copied by fork.
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // All input is written before any output is read. A failed write, such as EPIPE after the child
  // exits (SIGPIPE is ignored here), stops the loop.
  if (!input.empty()) {
    ssize_t done = 0;
    while (done < ssize_t(input.size())) {
      ssize_t n = write(in[1], input.data() + done, input.size() - size_t(done));
      if (n <= 0) break;
      done += n;
    }
  }
  // Closing the write end gives the child end of file.
  close(in[1]);
  run_result r;
  // Both pipes are polled, so a full error pipe cannot stall the child while output is being read.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&r.out, &r.err};
  int open_fds = 2;
  while (open_fds > 0) {
    if (poll(fds, 2, -1) < 0) {
      check(errno == EINTR, "poll");
      continue;
    }
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      char buf[65536];
      ssize_t n = read(fds[k].fd, buf, sizeof buf);
      if (n > 0) {
        // True only for the first non-empty read of standard output.
        bool const first = k == 0 && r.out.empty();
        sinks[k]->append(buf, size_t(n));
        if (first && options.on_first_output) options.on_first_output();
        // Closing the read end makes the child's later writes fail with a broken pipe.
        if (first && options.stop_reading_early) {
          close(fds[k].fd);
          fds[k].fd = -1;
          --open_fds;
        }
      } else {
        // A read of 0 (end of file) or an error retires that pipe.
        close(fds[k].fd);
        fds[k].fd = -1;
        --open_fds;
      }
    }
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) check(errno == EINTR, "waitpid");
  // A child killed by a signal reports 128 plus its number; for example, SIGPIPE (13) gives 141.
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

// Reads two digits at a time from the start. A trailing odd digit is dropped: "abc" gives {0xab}.
std::vector<unsigned char> hex_bytes(const std::string& hex) {
  std::vector<unsigned char> out;
  for (size_t k = 0; k + 1 < hex.size(); k += 2)
    out.push_back(static_cast<unsigned char>(std::stoul(hex.substr(k, 2), nullptr, 16)));
  return out;
}

// Takes two digits at a time from the end, least significant first. For example, "1abc" with width
// 3 gives {0xbc, 0x1a, 0x00}. A leading odd digit forms its own byte, and digits beyond width
// bytes are dropped.
std::vector<unsigned char> int_le(const std::string& hex, size_t width) {
  std::vector<unsigned char> out(width, 0);
  size_t k = 0;
  for (size_t end = hex.size(); end > 0 && k < width; ++k) {
    const size_t start = end >= 2 ? end - 2 : 0;
    out[k] = static_cast<unsigned char>(std::stoul(hex.substr(start, end - start), nullptr, 16));
    end = start;
  }
  return out;
}

std::string to_hex(const unsigned char* bytes, size_t length) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (size_t k = 0; k < length; ++k) {
    s += digits[bytes[k] >> 4];
    s += digits[bytes[k] & 15];
  }
  return s;
}

void write_file(const std::string& path, const std::string& content) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(content.data(), std::streamsize(content.size()));
  // Also catches a failed open, since writing to a stream that failed to open leaves it failed.
  if (!f) throw std::runtime_error("cannot write " + path);
}

std::string sign_text(const std::string& text, const std::vector<std::string>& options) {
  std::vector<std::string> argv = {LISTCHECK_PYTHON, "-B", LISTCHECK_SIGNER, "--key", LISTCHECK_TEST_KEY, "text"};
  argv.insert(argv.end(), options.begin(), options.end());
  run_result r = run(argv, text);
  // A good result is 80 hex digits plus one more character, which substr drops.
  if (r.exit_code != 0 || r.out.size() != 81) throw std::runtime_error("test signer failed: " + r.err);
  return r.out.substr(0, 80);
}

}  // namespace listcheck_test
