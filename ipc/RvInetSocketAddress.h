#pragma once
#include "ipc/RvSocketAddress.h"

#include <boost/asio/ip/tcp.hpp>

#include <string>

namespace ravlo {
namespace ipc {

// A TCP endpoint: "inet:" then a port (number or service name), "@" and a host.
// Hosts resolve to IPv4 addresses only, since the TCP socket is an IPv4 socket.
class RvInetSocketAddress : public RvSocketAddress {
public:
  // Stores the spec without parsing it; the endpoint is 0.0.0.0 port 0 until Parse.
  explicit RvInetSocketAddress(std::string const& spec);
  // Takes spec and endpoint from a TCP address; any other kind gives an empty one.
  explicit RvInetSocketAddress(RvIpcAddress const& other);
  RvInetSocketAddress(RvInetSocketAddress const& other);
  ~RvInetSocketAddress() override;

  bool Parse() override;
  bool Assemble() override;
  std::string AsString() const override;
  bool operator==(RvIpcAddress const& other) const override;
  RvInetSocketAddress& operator=(RvIpcAddress const& other) override;
  RvInetSocketAddress& operator=(RvInetSocketAddress const& other);
  unsigned Size() const override;
  RvIpcAddress* Clone() const override;
  bool SetSockName(int fd) override;
  bool SetPeerName(int fd) override;
  void SetAfterAccept(sockaddr* address, unsigned length) override;
  sockaddr* GetSocketAddress() const override;

  // Throws std::invalid_argument for a host text with white space.
  virtual bool SetHost(std::string const& host, bool lookup);
  virtual bool SetPort(std::string const& port);
  virtual bool Resolve(bool lookup);
  virtual char const* GetHost() const;

private:
  typedef boost::asio::ip::tcp::endpoint Endpoint;
  Endpoint endpoint_;
  std::string host_;
};

}  // namespace ipc
}  // namespace ravlo
