/*
 * Runs one client exchange over a connection the session has obtained. _Execute first sends the
 * protocol's 32-bit identifier if it has one. It then has the protocol create a request unit and a
 * response unit, both bound to that connection and the caller's deadline, and repeats build, send
 * and parse rounds until the protocol reports completion or a step fails. _CheckProtoCondition
 * guards the protocol type that _Execute's static_cast relies on. The client side has no execute
 * timeout of its own, and a timeout while waiting is rethrown as RvTimedOut.
 */
#include "ipc/RvClientSession.h"

#include "base/RvDeadline.h"
#include "base/RvException.h"
#include "ipc/ConnSettings.h"
#include "ipc/RvIPC.h"
#include "ipc/RvIfPoolManager.h"
#include "ipc/RvIpcError.h"
#include "ipc/RvPDU.h"
#include "ipc/RvProtocol.h"
#include "ipc/detail/log_text.h"
#include "ipc/detail/time_left.h"

#include <arpa/inet.h>

#include <cstdint>
#include <memory>

namespace ravlo {
namespace ipc {

using base::RvException;
using base::RvParameterError;
using log4cxx::Level;

IfCorrectConnections::~IfCorrectConnections() {}

// The connect timeout starts infinite and nothing here changes it, so GetConnectTimeout returns
// infinite.
RvClientSession::RvClientSession(RvIfPoolManager* pool) : RvSession(pool), m_connect_timeout(base::kTimeoutInfinite) {}

RvClientSession::~RvClientSession() { _Shutdown(); }

bool RvClientSession::Open(std::string const& address, ConnSettings const& settings) {
  return RvSession::Open(address, settings);
}

void RvClientSession::CorrectConnectionsNum(unsigned count) { _PoolManager()->CorrectConnectionsNum(count); }

void RvClientSession::_CheckProtoCondition(RvProtocol* protocol) {
  if (!protocol) {
    RVIPC_LOG(Level::ERROR, "C-Session::process - a null pointer to a protocol");
    throw RvParameterError("ClientSession::process", "theProto");
  }
  if (!dynamic_cast<RvClientProtocol*>(protocol)) {
    RVIPC_LOG(Level::ERROR, "C-Session::process - not a client protocol");
    throw RvParameterError("ClientSession::process", "theProto", "not a client protocol");
  }
}

base::RvTimeout const& RvClientSession::GetExecuteTimeout_() const { return base::kTimeoutInfinite; }

base::RvTimeout RvClientSession::GetConnectTimeout() const { return m_connect_timeout; }

void RvClientSession::ProcessTimeoutEvent(base::RvTimedOut& timeout) const { throw base::RvTimedOut(timeout); }

bool RvClientSession::_Execute(RvProtocol* protocol, boost::shared_ptr<RvIPC> connection,
                               base::RvDeadline const& deadline) {
  // Valid only for protocols that pass the dynamic_cast in _CheckProtoCondition.
  RvClientProtocol* const client = static_cast<RvClientProtocol*>(protocol);
  std::uint32_t const id = client->GetID();
  // An identifier of 0 means no announcement; otherwise it goes out as four big-endian bytes
  // before the first request.
  if (id != 0) {
    std::uint32_t const wire = htonl(id);
    int count = sizeof wire;
    // A peer that closed the connection becomes a false result; any other exception from Send
    // propagates to the caller.
    try {
      if (!connection->Send(reinterpret_cast<char const*>(&wire), &count, detail::TimeLeft(deadline))) {
        RVIPC_LOG(Level::ERROR, "error in sending client information: ", connection->AsString());
        return false;
      }
    } catch (RvIpcErrorClosedByPeer const& e) {
      RVIPC_LOG(Level::ERROR, "error in sending client information: ", e.what());
      return false;
    }
  }

  // Both units are owned here and destroyed on every return or throw.
  std::unique_ptr<RvPDU> const request(client->CreatePDU());
  std::unique_ptr<RvPDU> const response(client->CreatePDU());
  if (!request || !response) throw RvException("ClientSession::process - the protocol made no unit");
  request->SetTransport(connection);
  request->SetDeadline(deadline);
  response->SetTransport(connection);
  response->SetDeadline(deadline);

  bool good = true;
  do {
    // Each round starts from empty units, and any failing step skips the rest of the chain. The
    // loop runs at least once, even for a protocol that is already complete.
    request->Clear();
    response->Clear();
    good = request->PreBuild() && client->BuildRequest(request.get()) && request->PostBuild() && response->PreParse() &&
           client->ParseResponse(response.get()) && response->PostParse();
    if (!good) RVIPC_LOG(Level::ERROR, "protocol error over ", connection->AsString());
  } while (good && !client->IsComplete());

  // Reached only when no step threw; the early returns above leave the end-of-use time as it was.
  connection->UsingEnd(_PoolManager()->GetConnSettings().GetFreetime());
  return good;
}

}  // namespace ipc
}  // namespace ravlo
