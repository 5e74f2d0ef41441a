/*
 * Supports benchmarks that compare this library against plain POSIX Unix-domain sockets. It
 * provides a per-run temporary folder, forked server processes and their cleanup, a plain
 * thread-per-connection server and client, a timing loop, a median and a printed comparison row.
 * Children started by Fork are kept in one static list until EndChildren kills and reaps them all.
 */
#include "ipc/bench/BenchSupport.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace rvbench {

namespace {

std::vector<pid_t>& Children() {
  // A function-local static exists from the first call on, whatever order other static objects are
  // initialised in.
  static std::vector<pid_t> children;
  return children;
}

sockaddr_un UnixAddress(std::string const& path) {
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  // Copying at most size-1 bytes keeps the last byte zeroed by the initialiser. A long path is cut
  // short but stays NUL-terminated.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  return address;
}

bool Exactly(int fd, char* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t const n = ::read(fd, buffer + done, size - done);
    // End of stream (0) or an error ends the read with false. Short reads just loop for the rest.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string const& Folder() {
  static std::string const folder = [] {
    char const* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the XXXXXX in place and creates the
    // directory, exiting the run on failure.
    std::string path = std::string(base && *base ? base : "/tmp") + "/rvipc-bench-XXXXXX";
    if (!::mkdtemp(&path[0])) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    return path;
  }();
  return folder;
}

pid_t Fork(std::function<void()> const& serve) {
  // Flushing stdio before the fork keeps unwritten output from being printed by both parent and
  // child.
  std::fflush(nullptr);
  pid_t const child = ::fork();
  if (child < 0) {
    std::perror("fork");
    std::exit(1);
  }
  if (child == 0) {
    serve();
    ::_exit(0);
  }
  Children().push_back(child);
  return child;
}

void EndChildren() {
  // Every child is signalled before any is waited for, so they all die at once instead of one
  // after another.
  for (pid_t child : Children()) ::kill(child, SIGKILL);
  for (pid_t child : Children()) ::waitpid(child, nullptr, 0);
  Children().clear();
}

void ServePlain(std::string const& path, std::size_t request, std::string const& response) {
  sockaddr_un const address = UnixAddress(path);
  int const listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (::bind(listener, reinterpret_cast<sockaddr const*>(&address), sizeof address) != 0 ||
      ::listen(listener, 64) != 0) {
    std::perror("plain listener");
    ::_exit(1);
  }
  for (;;) {
    int const fd = ::accept(listener, nullptr, nullptr);
    // A failed accept is simply retried. The server loop never ends and is stopped from outside.
    if (fd < 0) continue;
    std::thread([fd, request, response] {
      std::vector<char> in(request);
      // Each pass reads exactly `request` bytes and writes the whole response. A peer close or a
      // short write ends that connection's thread.
      while (Exactly(fd, in.data(), in.size())) {
        if (::write(fd, response.data(), response.size()) != static_cast<ssize_t>(response.size())) break;
      }
      ::close(fd);
    }).detach();
  }
}

int ConnectPlain(std::string const& path) {
  sockaddr_un const address = UnixAddress(path);
  // 500 attempts spaced 10 ms apart give a starting server about five seconds to bind.
  for (int attempt = 0; attempt < 500; ++attempt) {
    int const fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<sockaddr const*>(&address), sizeof address) == 0) return fd;
    ::close(fd);
    ::usleep(10000);  // the server process is still starting
  }
  std::fprintf(stderr, "no plain server at %s\n", path.c_str());
  std::exit(1);
}

void PlainRound(int fd, std::size_t request, std::size_t response, char const* out) {
  char in[64];
  if (::write(fd, out, request) != static_cast<ssize_t>(request) || !Exactly(fd, in, response)) {
    std::fprintf(stderr, "plain round failed\n");
    std::exit(1);
  }
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  // For an even count this takes the upper middle value: with 4 values, index 2.
  return values.empty() ? 0.0 : values[values.size() / 2];
}

void PrintRow(char const* what, char const* unit, double ours, double floor, char const* goal) {
  // The ratio is ours divided by floor, so 1.0 means equal to plain sockets.
  std::printf("%-58s ours %9.2f %-6s floor %9.2f %-6s ratio %5.2f  (goal %s)\n", what, ours, unit, floor, unit,
              ours / floor, goal);
  std::fflush(stdout);
}

}  // namespace rvbench
