#pragma once
#include "ipc/RvSocketAddress.h"

#include <boost/asio/local/stream_protocol.hpp>

#include <string>

namespace ravlo {
namespace ipc {

// A Unix-domain stream socket named by a file path ("local:" or "unix:" then the path).
class RvUnixSocketAddress : public RvSocketAddress {
public:
  // Stores the spec without parsing it; call Parse or SetFromString next.
  explicit RvUnixSocketAddress(std::string const& spec);
  // Takes spec and endpoint from a Unix-domain address; any other kind gives an empty one.
  explicit RvUnixSocketAddress(RvIpcAddress const& other);
  RvUnixSocketAddress(RvUnixSocketAddress const& other);
  ~RvUnixSocketAddress() override;

  bool Parse() override;
  bool Assemble() override;
  std::string AsString() const override;
  bool operator==(RvIpcAddress const& other) const override;
  RvUnixSocketAddress& operator=(RvIpcAddress const& other) override;
  RvUnixSocketAddress& operator=(RvUnixSocketAddress const& other);
  unsigned Size() const override;
  RvIpcAddress* Clone() const override;
  bool SetSockName(int fd) override;
  bool SetPeerName(int fd) override;
  void SetAfterAccept(sockaddr* address, unsigned length) override;
  sockaddr* GetSocketAddress() const override;

  // The socket file's path, cached on the first call.
  char const* GetFilename() const;

private:
  typedef boost::asio::local::stream_protocol::endpoint Endpoint;
  Endpoint endpoint_;
  mutable std::string filename_;
};

}  // namespace ipc
}  // namespace ravlo
