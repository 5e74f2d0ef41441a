/*
 * Serves a scripted file-monitor protocol over Unix stream sockets for tests. The constructor
 * binds a listener per path and starts one thread running run, which accepts connections one after
 * another and hands each to serve. serve reads length-prefixed requests with read_exact, records
 * them and sends the scripted bytes back. A pipe written by the destructor wakes every blocking
 * poll so the thread can be joined, and one mutex guards the script and all recorded state.
 */
#include "test_support/monitor_double.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace zu_test {

namespace {
// A marker that stay_silent stores as a script entry and serve compares against; it is never sent.
const char kSilent[] = "\x01silent";
}  // namespace

monitor_double_t::monitor_double_t(const std::vector<std::string>& socket_paths) : paths_(socket_paths) {
  // The pipe's read end sits in every poll, so one byte from the destructor ends the thread
  // wherever it waits.
  if (::pipe(stop_pipe_) != 0) throw std::runtime_error("pipe");
  for (const std::string& path : paths_) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ::unlink(path.c_str());
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0)
      throw std::runtime_error("monitor double cannot listen on " + path);
    listeners_.push_back(fd);
  }
  // The thread starts last, once every listener exists, because run reads listeners_ and paths_
  // without the lock.
  thread_ = std::thread([this] { run(); });
}

monitor_double_t::~monitor_double_t() {
  const char byte = 'x';
  (void)!::write(stop_pipe_[1], &byte, 1);
  thread_.join();
  for (std::size_t i = 0; i < listeners_.size(); ++i) {
    ::close(listeners_[i]);
    ::unlink(paths_[i].c_str());
  }
  ::close(stop_pipe_[0]);
  ::close(stop_pipe_[1]);
}

std::string monitor_double_t::frame_count(int count) {
  // The count goes out big-endian, so 5 becomes the bytes 00 00 00 05.
  const std::uint32_t wire = htonl(static_cast<std::uint32_t>(count));
  return std::string(reinterpret_cast<const char*>(&wire), 4);
}

std::string monitor_double_t::frame(const std::string& text) {
  return frame_count(static_cast<int>(text.size())) + text;
}

// For example, reply("ok", "") is 00 00 00 02, then "ok", then 00 00 00 00.
std::string monitor_double_t::reply(const std::string& status, const std::string& message) {
  return frame(status) + frame(message);
}

void monitor_double_t::answer(const std::string& command, const std::string& raw_reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  script_[command] = raw_reply;
}

void monitor_double_t::stay_silent(const std::string& command) { answer(command, kSilent); }

std::vector<monitor_double_t::request_t> monitor_double_t::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::vector<std::string> monitor_double_t::received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

int monitor_double_t::connections() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(received_.size());
}

bool monitor_double_t::wait_closed(int count, std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // closed_ grows only after a connection is fully served, drained and closed, so a true result
  // means all of that peer's bytes are already in received.
  return changed_.wait_for(lock, limit, [&] { return closed_ >= count; });
}

std::string monitor_double_t::script_for(const std::string& request) const {
  std::istringstream words(request);
  std::string version, client, object, command;
  // The command is the fourth whitespace-separated word, such as "d" in "a b c d e". Fewer words
  // leave it empty, which then matches only a script entry for the empty command.
  words >> version >> client >> object >> command;
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = script_.find(command);
  return found == script_.end() ? reply("success", "") : found->second;
}

void monitor_double_t::run() {
  for (;;) {
    std::vector<pollfd> fds;
    fds.push_back(pollfd{stop_pipe_[0], POLLIN, 0});
    for (int fd : listeners_) fds.push_back(pollfd{fd, POLLIN, 0});
    // A failed poll, such as one cut short by a signal, is simply retried.
    if (::poll(fds.data(), fds.size(), -1) < 0) continue;
    if (fds[0].revents != 0) return;
    for (std::size_t i = 1; i < fds.size(); ++i) {
      if ((fds[i].revents & POLLIN) == 0) continue;
      const int connection = ::accept(fds[i].fd, nullptr, nullptr);
      if (connection < 0) continue;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // The empty entry is pushed before serving, so connections() counts a connection still in
        // progress and flush can append to it through back().
        received_.push_back(std::string());
      }
      // Connections are served one at a time, so a peer that keeps its connection open delays the
      // next accept.
      serve(connection, paths_[i - 1]);
      ::close(connection);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        ++closed_;
      }
      changed_.notify_all();
    }
  }
}

bool monitor_double_t::read_exact(int fd, std::string& out, std::size_t size, std::string& log) {
  out.clear();
  while (out.size() < size) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    // The stop pipe wins even when the socket is readable too.
    if (fds[1].revents != 0) return false;
    char buffer[4096];
    // Reads never go past the requested size, so the next frame's bytes stay in the socket.
    const std::size_t want = std::min(sizeof buffer, size - out.size());
    const ssize_t got = ::read(fd, buffer, want);
    if (got <= 0) return false;
    out.append(buffer, static_cast<std::size_t>(got));
    log.append(buffer, static_cast<std::size_t>(got));
  }
  return true;
}

// Reads requests until the peer ends the session or closes; a count of 0 ends
// the session as the protocol says.
void monitor_double_t::serve(int fd, const std::string& path) {
  std::string log;
  const auto flush = [&] {
    std::lock_guard<std::mutex> lock(mutex_);
    received_.back() += log;
    log.clear();
  };
  for (;;) {
    std::string count_bytes, request;
    if (!read_exact(fd, count_bytes, 4, log)) break;
    std::uint32_t wire;
    std::memcpy(&wire, count_bytes.data(), 4);
    // The count is read as signed, so a value with the top bit set is negative and ends the
    // session just as 0 does.
    const std::int32_t count = static_cast<std::int32_t>(ntohl(wire));
    if (count <= 0 || !read_exact(fd, request, static_cast<std::size_t>(count), log)) break;
    // The bytes reach received before the request is recorded, so a test woken by a new request
    // already finds its bytes there.
    flush();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(request_t{path, request});
    }
    changed_.notify_all();
    const std::string answer = script_for(request);
    // Silent commands get nothing back, but the loop still reads the next request.
    if (answer == kSilent) continue;
    // MSG_NOSIGNAL turns a send to a closed peer into an error rather than SIGPIPE, and that error
    // ends the session.
    if (::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL) < 0) break;
  }
  // Drain what the peer still sends before it closes, so the log shows it.
  std::string rest;
  char buffer[256];
  pollfd fds[2] = {{fd, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
  // Draining stops on the stop pipe, at end of file or error, or after 2 seconds with nothing to
  // read.
  while (::poll(fds, 2, 2000) > 0 && fds[1].revents == 0) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    log.append(buffer, static_cast<std::size_t>(got));
  }
  flush();
}

}  // namespace zu_test
