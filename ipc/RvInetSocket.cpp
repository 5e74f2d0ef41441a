/*
 * Creates IPv4 TCP stream sockets, turning address reuse on for each new descriptor and, for a
 * server, binding it to its TCP local address. Clone copies the role and state flags but gives the
 * copy new empty addresses of its own. The two address getters put an empty TCP address in place
 * when none is set, then let the base class fill it. If a system call fails during Create, the
 * error is logged, the socket closed and the exception thrown on.
 */
#include "ipc/RvInetSocket.h"

#include "base/RvException.h"
#include "ipc/RvInetSocketAddress.h"
#include "ipc/detail/log_text.h"

#include <boost/make_shared.hpp>

#include <cerrno>
#include <string>

#include <netinet/in.h>
#include <sys/socket.h>

namespace ravlo {
namespace ipc {

using base::RvSystemError;
using log4cxx::Level;

namespace {

boost::shared_ptr<RvIpcAddress> EmptyAddress() { return boost::make_shared<RvInetSocketAddress>(std::string()); }

void SwitchReuseOn(int fd) {
  int const on = 1;
  if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
    throw RvSystemError("InetSocket::SetOption(REUSEADDR)", errno);
  }
}

}  // namespace

RvInetSocket::RvInetSocket() : bound_(false) {}

RvInetSocket::~RvInetSocket() = default;

bool RvInetSocket::Create() {
  int const fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  // Saved at once, since SetFileHandle may change errno before the check below.
  int const socketError = errno;
  SetFileHandle(fd);
  if (fd == -1) throw RvSystemError("InetSocket::Create", socketError);
  try {
    ApplyOptions();
    SwitchReuseOn(fd);
    boost::shared_ptr<RvSocketAddress> local = GetSLocalAddress();
    // Only a server with a TCP local address is bound here; a client keeps its local address
    // unbound.
    if (IsServer() && local && local->GetDomain() == kIpcDomainInet) {
      if (::bind(fd, local->GetSocketAddress(), local->Size()) != 0) {
        throw RvSystemError("InetSocket::Bind", errno);
      }
      bound_ = true;
    }
    return true;
  } catch (RvSystemError const& e) {
    RVIPC_LOG(Level::ERROR, "inet create ", AsString(), " failed: ", e.what());
    // Closing leaves no open descriptor behind a failed Create; the rethrow lets the caller see
    // the original error.
    Close();
    throw;
  }
}

bool RvInetSocket::SetOptions(RvSocket const&) {
  SwitchReuseOn(GetFileHandle());
  return true;
}

boost::shared_ptr<RvIPC> RvInetSocket::Clone() const {
  boost::shared_ptr<RvInetSocket> copy = boost::make_shared<RvInetSocket>();
  // Fresh empty addresses, so the copy shares no address object with this socket.
  copy->SetLocalAddress(EmptyAddress());
  copy->SetRemoteAddress(EmptyAddress());
  copy->SetServerRole(IsServer());
  copy->SetListening(IsListening());
  copy->SetConnected(IsConnected());
  return copy;
}

bool RvInetSocket::GetLocalSocketAddress() {
  // The base class needs an address object to fill from the descriptor.
  if (!GetLocalAddress()) SetLocalAddress(EmptyAddress());
  return RvSocket::GetLocalSocketAddress();
}

bool RvInetSocket::GetRemoteSocketAddress() {
  if (!GetRemoteAddress()) SetRemoteAddress(EmptyAddress());
  return RvSocket::GetRemoteSocketAddress();
}

}  // namespace ipc
}  // namespace ravlo
