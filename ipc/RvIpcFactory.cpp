/*
 * Turns specs into address objects by trying the Unix parser, then the TCP one. It also pairs two
 * addresses into a connection object of the matching kind. The string CreateIPC uses
 * CreateAddress, and the address-object overload clones its arguments. Both then call the
 * shared_ptr overload. That overload needs at least one address and one domain for both, and picks
 * the socket class by that domain. A missing side gets an empty address of the same kind.
 * RvExceptions raised there are logged and turned into a null result.
 */
#include "ipc/RvIpcFactory.h"

#include "base/RvException.h"
#include "ipc/RvInetSocket.h"
#include "ipc/RvInetSocketAddress.h"
#include "ipc/RvUnixSocket.h"
#include "ipc/RvUnixSocketAddress.h"
#include "ipc/detail/log_text.h"

#include <boost/make_shared.hpp>

namespace ravlo {
namespace ipc {

using base::RvException;
using base::RvParameterError;
using log4cxx::Level;

boost::shared_ptr<RvIpcAddress> RvIpcFactory::CreateAddress(std::string const& spec) const {
  // GetAnyStr's value is the any-address text, and it maps to no address, like the empty spec.
  if (spec.empty() || spec == GetAnyStr()) return boost::shared_ptr<RvIpcAddress>();
  RVIPC_LOG(Level::DEBUG, "CreateAddress: creating ipc address by spec=", spec, " ...");
  boost::shared_ptr<RvIpcAddress> unixAddress = boost::make_shared<RvUnixSocketAddress>(spec);
  // The Unix parser goes first, so a spec both would accept becomes a Unix address.
  if (unixAddress->Parse()) return unixAddress;
  RVIPC_LOG(Level::DEBUG, "CreateAddress:   this is not an unix address");
  boost::shared_ptr<RvIpcAddress> inet = boost::make_shared<RvInetSocketAddress>(spec);
  if (inet->Parse()) return inet;
  RVIPC_LOG(Level::DEBUG, "CreateAddress: this is not an inet address");
  return boost::shared_ptr<RvIpcAddress>();
}

boost::shared_ptr<RvIPC> RvIpcFactory::CreateIPC(boost::shared_ptr<RvIpcAddress> local,
                                                 boost::shared_ptr<RvIpcAddress> remote) const {
  try {
    if (!local && !remote) throw RvParameterError("local and remote addresses", "not defined");
    // A failed TCP parse gives a null pointer from CreateAddress, so a None domain reaches this
    // check only through the address-object overload.
    if (local && remote && local->GetDomain() != remote->GetDomain()) {
      throw RvException("local and remote address have different protocols families");
    }
    // When both exist their domains are equal here, so taking the remote's only matters when local
    // is null.
    RvIpcAddressDomain const domain = remote ? remote->GetDomain() : local->GetDomain();
    boost::shared_ptr<RvIPC> connection;
    if (domain == kIpcDomainUnix) {
      connection = boost::make_shared<RvUnixSocket>();
      // An empty-spec address, so the connection always holds both sides.
      if (!local) local = boost::make_shared<RvUnixSocketAddress>(std::string());
      if (!remote) remote = boost::make_shared<RvUnixSocketAddress>(std::string());
    } else if (domain == kIpcDomainInet) {
      connection = boost::make_shared<RvInetSocket>();
      if (!local) local = boost::make_shared<RvInetSocketAddress>(std::string());
      if (!remote) remote = boost::make_shared<RvInetSocketAddress>(std::string());
    } else {
      // E.g. an address with domain None passed through the address-object overload.
      throw RvException("Unknown address domain");
    }
    connection->SetLocalAddress(local);
    connection->SetRemoteAddress(remote);
    return connection;
  } catch (RvException const& e) {
    // Only what is caught as RvException becomes a null result; other exceptions reach the caller.
    RVIPC_LOG(Level::ERROR, "IPC factory: ", e.what());
    return boost::shared_ptr<RvIPC>();
  }
}

boost::shared_ptr<RvIPC> RvIpcFactory::CreateIPC(RvIpcAddress const& local, RvIpcAddress const& remote) const {
  RVIPC_LOG(Level::DEBUG, "IPC factory: creating ipc by addr { local=", local.AsString(),
            ", remote=", remote.AsString(), " }");
  // Each clone is owned from here on by its shared_ptr.
  return CreateIPC(boost::shared_ptr<RvIpcAddress>(local.Clone()), boost::shared_ptr<RvIpcAddress>(remote.Clone()));
}

boost::shared_ptr<RvIPC> RvIpcFactory::CreateIPC(std::string const& local, std::string const& remote) const {
  RVIPC_LOG(Level::DEBUG, "IPC factory: creating ipc by spec { local=", local, ", remote=", remote, " }");
  // A parser exception from either spec is not caught here and reaches the caller.
  boost::shared_ptr<RvIpcAddress> remoteAddress = CreateAddress(remote);
  boost::shared_ptr<RvIpcAddress> localAddress = CreateAddress(local);
  return CreateIPC(localAddress, remoteAddress);
}

}  // namespace ipc
}  // namespace ravlo
