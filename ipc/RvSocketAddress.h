#pragma once
#include "ipc/RvIpcAddress.h"

namespace ravlo {
namespace ipc {

// An address held in a socket endpoint; the generic operations read a descriptor's names.
class RvSocketAddress : public RvIpcAddress {
public:
  using RvIpcAddress::SetAfterAccept;
  using RvIpcAddress::SetPeerName;
  using RvIpcAddress::SetSockName;

  virtual sockaddr* GetSocketAddress() const = 0;

protected:
  RvSocketAddress() = default;
  RvSocketAddress(std::string const& spec, RvIpcAddressDomain domain);
  RvSocketAddress(RvSocketAddress const& other) = default;

  // Shared by both endpoint types (instantiated for the Unix-domain and the TCP endpoint).
  template <class Endpoint>
  void SetAfterAccept(sockaddr* address, unsigned length, Endpoint& endpoint);
  template <class Endpoint>
  bool SetPeerName(int fd, Endpoint& endpoint);
  template <class Endpoint>
  bool SetSockName(int fd, Endpoint& endpoint);
};

}  // namespace ipc
}  // namespace ravlo
