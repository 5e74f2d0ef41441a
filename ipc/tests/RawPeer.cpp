/*
 * Implements the raw test peer. Each constructor opens a listening socket, either Unix-domain at a
 * file path or TCP on loopback at a port the system picks, and records the spec a client uses.
 * Accept takes one connection at a time, and Read, Write, Drop and ReadUntilClosed act on it.
 * Every wait goes through WaitReadable, which throws once its limit passes. Every failed system
 * call becomes a runtime_error carrying errno's text.
 */
#include "ipc/tests/RawPeer.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace ravlo {
namespace ipc {
namespace test {

namespace {

[[noreturn]] void Fail(std::string const& what) {
  // errno must still hold the failed call's code here, so Fail is called straight after that call.
  throw std::runtime_error("raw peer: " + what + ": " + std::strerror(errno));
}

}  // namespace

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  // Each value keeps only its char-sized part, so 0x20 becomes the single byte 0x20.
  for (int value : values) bytes.push_back(static_cast<char>(value));
  return bytes;
}

RawPeer::RawPeer(std::string const& socketPath) : listener_(-1), connection_(-1), path_(socketPath) {
  listener_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (listener_ < 0) Fail("socket");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The >= check leaves room for the terminating zero that the memcpy below copies with size()+1.
  if (socketPath.size() >= sizeof address.sun_path) throw std::runtime_error("raw peer: path too long");
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  ::unlink(socketPath.c_str());
  // The path was unlinked just above, so a socket file left by an earlier peer does not make bind
  // fail.
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) Fail("bind");
  if (::listen(listener_, 8) != 0) Fail("listen");
  spec_ = "local:" + socketPath;
}

RawPeer::RawPeer() : listener_(-1), connection_(-1) {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (listener_ < 0) Fail("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) Fail("bind");
  if (::listen(listener_, 8) != 0) Fail("listen");
  socklen_t length = sizeof address;
  if (::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) Fail("getsockname");
  spec_ = "inet:" + std::to_string(ntohs(address.sin_port)) + "@127.0.0.1";
}

RawPeer::~RawPeer() {
  if (connection_ >= 0) ::close(connection_);
  if (listener_ >= 0) ::close(listener_);
  // path_ is set only by the Unix constructor, so the TCP peer removes no file.
  if (!path_.empty()) ::unlink(path_.c_str());
}

void RawPeer::WaitReadable(int fd, int seconds, char const* what) {
  auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    // The remaining time is computed afresh on each pass, so a poll cut short by a signal retries
    // with the time left, not with the full limit.
    auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) throw std::runtime_error(std::string("raw peer: timed out waiting for ") + what);
    pollfd entry{fd, POLLIN, 0};
    int const ready = ::poll(&entry, 1, static_cast<int>(left.count()));
    // A zero from poll is a time-out; it loops back to the check above, which throws.
    if (ready > 0) return;
    if (ready < 0 && errno != EINTR) Fail("poll");
  }
}

void RawPeer::Accept(int seconds) {
  WaitReadable(listener_, seconds, "a connection");
  int const fd = ::accept(listener_, nullptr, nullptr);
  if (fd < 0) Fail("accept");
  // A newer connection replaces the current one, which is closed.
  if (connection_ >= 0) ::close(connection_);
  connection_ = fd;
}

std::string RawPeer::Read(std::size_t count, int seconds) {
  std::string bytes;
  char chunk[4096];
  while (bytes.size() < count) {
    WaitReadable(connection_, seconds, "request bytes");
    // Never asks for more than is still wanted, so any bytes past count stay in the socket for the
    // next Read.
    std::size_t const want = std::min(sizeof chunk, count - bytes.size());
    ssize_t const got = ::recv(connection_, chunk, want, 0);
    // recv returning zero means the client closed; the message gives how many bytes had arrived by
    // then.
    if (got == 0) throw std::runtime_error("raw peer: closed after " + std::to_string(bytes.size()) + " bytes");
    if (got < 0) {
      if (errno == EINTR) continue;
      Fail("recv");
    }
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
  return bytes;
}

void RawPeer::Write(std::string const& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising SIGPIPE in
    // the test process.
    ssize_t const put = ::send(connection_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (put < 0) {
      if (errno == EINTR) continue;
      Fail("send");
    }
    sent += static_cast<std::size_t>(put);
  }
}

void RawPeer::Drop() {
  if (connection_ >= 0) ::close(connection_);
  // Setting -1 keeps the destructor and a later Accept from closing the same descriptor again.
  connection_ = -1;
}

std::string RawPeer::ReadUntilClosed(int seconds) {
  std::string bytes;
  char chunk[4096];
  for (;;) {
    WaitReadable(connection_, seconds, "the client to close");
    ssize_t const got = ::recv(connection_, chunk, sizeof chunk, 0);
    if (got == 0) return bytes;
    if (got < 0) {
      if (errno == EINTR) continue;
      // A reset counts as a close, just like an orderly end of stream.
      if (errno == ECONNRESET) return bytes;
      Fail("recv");
    }
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
}

}  // namespace test
}  // namespace ipc
}  // namespace ravlo
