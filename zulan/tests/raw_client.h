#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace zu_test {

// One string of the command protocol: its byte count, most significant byte first,
// then the bytes.
inline std::string frame(const std::string& text) {
  const std::uint32_t size = htonl(static_cast<std::uint32_t>(text.size()));
  return std::string(reinterpret_cast<const char*>(&size), 4) + text;
}

inline std::string frame_count(std::int32_t count) {
  const std::uint32_t wire = htonl(static_cast<std::uint32_t>(count));
  return std::string(reinterpret_cast<const char*>(&wire), 4);
}

// A client speaking the framing by hand, for what the real client never sends.
// Reads give up after a deadline so that "no reply" can be told apart.
class raw_client_t {
public:
  // The accepted end of a connection, for a test that plays the server.
  explicit raw_client_t(int accepted) : fd_(accepted), connected_(accepted >= 0) {}
  explicit raw_client_t(const std::string& path) {
    fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd_ < 0) return;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~raw_client_t() {
    if (fd_ >= 0) close(fd_);
  }
  raw_client_t(const raw_client_t&) = delete;
  raw_client_t& operator=(const raw_client_t&) = delete;

  bool connected() const { return connected_; }
  // Sends every byte (waiting while the peer's side is full); false when it could not.
  bool send(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }
  bool request(const std::string& line) { return send(frame(line)); }

  // Sends the request again and again, never reading, until the connection takes no
  // more: the server is then stuck writing a reply nobody reads. Returns how many
  // requests went out whole.
  int flood(const std::string& line) {
    const std::string bytes = frame(line);
    const int flags = fcntl(fd_, F_GETFL);
    fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
    int sent = 0;
    for (;;) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n != static_cast<ssize_t>(bytes.size())) break;
      ++sent;
    }
    fcntl(fd_, F_SETFL, flags);
    return sent;
  }

  // Bytes that arrive within the span (at most `want`); stops early at end of stream.
  std::string read_for(std::chrono::milliseconds span, std::size_t want) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (pending_.size() < want && !closed_) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char buffer[4096];
      const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) {
        closed_ = true;
        break;
      }
      pending_.append(buffer, static_cast<std::size_t>(n));
    }
    const std::string got = pending_.substr(0, std::min(want, pending_.size()));
    pending_.erase(0, got.size());
    return got;
  }

  // One reply of two strings, or ("", "") when none came within 10 seconds.
  std::pair<std::string, std::string> reply() {
    std::pair<std::string, std::string> result;
    if (!read_string(result.first)) return {};
    read_string(result.second);
    return result;
  }

  // True when the server closed the connection within 10 seconds.
  bool closed_by_server() {
    read_for(std::chrono::seconds(10), static_cast<std::size_t>(-1));
    return closed_;
  }

  // True when the server closed its end within the span; reads nothing, so replies
  // left unread stay unread.
  bool hung_up_within(std::chrono::milliseconds span) {
    pollfd p{fd_, POLLRDHUP, 0};
    return poll(&p, 1, static_cast<int>(span.count())) == 1 && (p.revents & (POLLRDHUP | POLLHUP)) != 0;
  }

  // One string, or false when none came whole within 10 seconds.
  bool read_string(std::string& text) {
    const std::string head = read_for(std::chrono::seconds(10), 4);
    if (head.size() < 4) return false;
    std::uint32_t wire;
    std::memcpy(&wire, head.data(), 4);
    const std::size_t size = ntohl(wire);
    text = size == 0 ? std::string() : read_for(std::chrono::seconds(10), size);
    return text.size() == size;
  }

private:
  std::string pending_;
  int fd_ = -1;
  bool connected_ = false;
  bool closed_ = false;
};

}  // namespace zu_test
