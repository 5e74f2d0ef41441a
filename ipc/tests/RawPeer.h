#pragma once
#include <initializer_list>
#include <string>

namespace ravlo {
namespace ipc {
namespace test {

// Bytes written out by hand: Bytes({0x00, 0x00, 0x20, 0x03}).
std::string Bytes(std::initializer_list<int> values);

// A peer of the daemon protocol built on plain POSIX sockets only, so what it checks and
// sends does not depend on the library's own encoding. One connection at a time.
class RawPeer {
public:
  // Listens on a Unix-domain socket file.
  explicit RawPeer(std::string const& socketPath);
  // Listens on TCP loopback at a port the system picks.
  RawPeer();
  ~RawPeer();
  RawPeer(RawPeer const&) = delete;
  RawPeer& operator=(RawPeer const&) = delete;

  // The address a library client connects to.
  std::string const& Spec() const { return spec_; }

  // Takes the next connection; throws when none arrives within the limit.
  void Accept(int seconds = 5);
  // Exactly `count` bytes of the current connection; throws on EOF or when the limit passes.
  std::string Read(std::size_t count, int seconds = 5);
  void Write(std::string const& bytes);
  // Closes the current connection.
  void Drop();
  // Waits for the client to close the current connection; the bytes it sent before that.
  std::string ReadUntilClosed(int seconds = 5);

private:
  void WaitReadable(int fd, int seconds, char const* what);

  int listener_;
  int connection_;
  std::string path_;
  std::string spec_;
};

}  // namespace test
}  // namespace ipc
}  // namespace ravlo
