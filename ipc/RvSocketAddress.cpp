/*
 * Fills a socket address's endpoint from a descriptor's local or peer name, or from the raw
 * address an accept returned, then calls Assemble so the text spec matches the endpoint. The three
 * templates are written once for any endpoint type and instantiated at the end of the file for the
 * Unix-domain and TCP endpoints. A derived address passes its own endpoint member, and these
 * functions write straight into that endpoint's storage.
 */
#include "ipc/RvSocketAddress.h"

#include "ipc/detail/log_text.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/local/stream_protocol.hpp>

#include <cerrno>
#include <cstring>

#include <sys/socket.h>

namespace ravlo {
namespace ipc {

using detail::ErrorText;
using log4cxx::Level;

RvSocketAddress::RvSocketAddress(std::string const& spec, RvIpcAddressDomain domain) : RvIpcAddress(spec, domain) {}

template <class Endpoint>
void RvSocketAddress::SetAfterAccept(sockaddr* address, unsigned length, Endpoint& endpoint) {
  // The first resize refuses a length above the endpoint's capacity before anything is copied;
  // the second lets the endpoint read its own length fields from the copied bytes.
  endpoint.resize(length);
  std::memcpy(endpoint.data(), address, length);
  endpoint.resize(length);
  Assemble();
}

template <class Endpoint>
bool RvSocketAddress::SetSockName(int fd, Endpoint& endpoint) {
  // The length starts at the endpoint's capacity so the kernel writes no more than the endpoint
  // holds. On return it holds the real size, which resize records before Assemble rebuilds the
  // spec.
  socklen_t length = static_cast<socklen_t>(endpoint.capacity());
  if (::getsockname(fd, endpoint.data(), &length) != 0) {
    // errno is saved first, so the logging call cannot overwrite it before it is formatted.
    int error = errno;
    RVIPC_LOG(Level::WARN, "GetLocalSocketAddress: cannot get local name: ", ErrorText(error));
    return false;
  }
  endpoint.resize(length);
  Assemble();
  return true;
}

template <class Endpoint>
bool RvSocketAddress::SetPeerName(int fd, Endpoint& endpoint) {
  socklen_t length = static_cast<socklen_t>(endpoint.capacity());
  if (::getpeername(fd, endpoint.data(), &length) != 0) {
    // A socket that is not connected counts as success with an empty address, set from an empty
    // string, so callers can ask before a connection exists.
    if (errno == ENOTCONN) {
      SetFromString(std::string());
      return true;
    }
    RVIPC_LOG(Level::WARN, "GetRemoteSocketAddress: can`t get remote name because socket does not connected");
    return false;
  }
  endpoint.resize(length);
  Assemble();
  return true;
}

typedef boost::asio::local::stream_protocol::endpoint UnixEndpoint;
typedef boost::asio::ip::tcp::endpoint InetEndpoint;

// The templates are defined only in this file, so each endpoint type that derived addresses use
// needs an explicit instantiation here, or linking fails.
template void RvSocketAddress::SetAfterAccept<UnixEndpoint>(sockaddr*, unsigned, UnixEndpoint&);
template void RvSocketAddress::SetAfterAccept<InetEndpoint>(sockaddr*, unsigned, InetEndpoint&);
template bool RvSocketAddress::SetSockName<UnixEndpoint>(int, UnixEndpoint&);
template bool RvSocketAddress::SetSockName<InetEndpoint>(int, InetEndpoint&);
template bool RvSocketAddress::SetPeerName<UnixEndpoint>(int, UnixEndpoint&);
template bool RvSocketAddress::SetPeerName<InetEndpoint>(int, InetEndpoint&);

}  // namespace ipc
}  // namespace ravlo
