/*
 * Serves one request on an accepted connection. _Execute picks the protocol: either the one given,
 * whose id is checked against the client's, or the registered one whose id the client sends first
 * as a 4-byte network-order number. It then runs build rounds until the protocol reports
 * completion. Register and Deregister keep the map from id to protocol, one protocol per id.
 * ProcessTimeoutEvent turns a time-out into RvThreadCanceled, and the execution timeout stays
 * infinite until SetServerTimeout.
 */
#include "ipc/RvServerSession.h"

#include "base/RvDeadline.h"
#include "base/RvException.h"
#include "ipc/RvIPC.h"
#include "ipc/RvIpcError.h"
#include "ipc/RvPDU.h"
#include "ipc/RvProtocol.h"
#include "ipc/RvSessionState.h"
#include "ipc/detail/log_text.h"
#include "ipc/detail/time_left.h"

#include <arpa/inet.h>

#include <memory>
#include <string>

namespace ravlo {
namespace ipc {

using base::RvException;
using base::RvParameterError;
using log4cxx::Level;

RvServerSession::RvServerSession(RvIfPoolManager* pool) : RvSession(pool), m_execute_timeout(base::kTimeoutInfinite) {}

RvServerSession::~RvServerSession() { _Shutdown(); }

bool RvServerSession::Register(RvServerProtocol* protocol) {
  if (!protocol) {
    RVIPC_LOG(Level::WARN, "S-Session::Register - a null pointer to a protocol");
    throw RvParameterError("ServerSession::Register", "theProto", "null");
  }
  std::uint32_t const id = protocol->GetID();
  // A second protocol with the same id is refused, and the first stays registered.
  if (m_protocols.count(id)) {
    RVIPC_LOG(Level::WARN, "S-Session::Register - a protocol (id=", id, ") already has been registred");
    return false;
  }
  m_protocols[id] = protocol;
  return true;
}

bool RvServerSession::Deregister(RvServerProtocol* protocol) {
  if (!protocol) {
    RVIPC_LOG(Level::WARN, "S-Session::Deregister - a null pointer to a protocol");
    throw RvParameterError("ServerSession::Deregister", "theProto", "null");
  }
  std::uint32_t const id = protocol->GetID();
  // Removal is by id, so whichever protocol holds this id is removed, not only this object.
  if (!m_protocols.erase(id)) {
    RVIPC_LOG(Level::WARN, "S-Session::Deregister - a protocol (id=", id, ") has not been registred");
    return false;
  }
  return true;
}

bool RvServerSession::Stop(unsigned long thread_id) {
  // Cancel is asked of a copy of the current state, which decides whether the thread is stopped.
  std::unique_ptr<RvSessionState> const state(_GetStateCopy());
  return state->Cancel(this, thread_id);
}

void RvServerSession::SetServerTimeout(base::RvTimeout const& timeout) { m_execute_timeout = timeout; }

base::RvTimeout const& RvServerSession::GetExecuteTimeout_() const { return m_execute_timeout; }

base::RvTimeout RvServerSession::GetConnectTimeout() const { return base::kTimeoutInfinite; }

// On the server a time-out cancels the thread instead of being reported as a time-out.
void RvServerSession::ProcessTimeoutEvent(base::RvTimedOut&) const { throw base::RvThreadCanceled(); }

void RvServerSession::_CheckProtoCondition(RvProtocol* protocol) {
  // With no protocol given and none registered, nothing could serve the request.
  if (!protocol && m_protocols.empty()) {
    RVIPC_LOG(Level::ERROR, "server: supported protocols were not been defined");
    throw RvException("server: supported protocols were not been defined");
  }
  // This check lets _Execute use a static_cast on the protocol.
  if (protocol && !dynamic_cast<RvServerProtocol*>(protocol)) {
    RVIPC_LOG(Level::ERROR, "S-Session::process - not a server protocol");
    throw RvParameterError("ServerSession::process", "theProto", "not a server protocol");
  }
}

bool RvServerSession::_Execute(RvProtocol* protocol, boost::shared_ptr<RvIPC> connection,
                               base::RvDeadline const& deadline) {
  RvServerProtocol* server = static_cast<RvServerProtocol*>(protocol);
  std::uint32_t id = 0;
  // The id is read unless a protocol was given whose id is 0. In that case nothing is read and id
  // stays 0, which then matches.
  if (!server || server->GetID() != 0) {
    std::uint32_t wire = 0;
    // In: the 4 bytes wanted; the call may set it to what was read.
    int count = sizeof wire;
    try {
      // A false Receive or a close by the peer ends the request with false; any other exception
      // goes to the caller.
      if (!connection->Receive(reinterpret_cast<char*>(&wire), &count, detail::TimeLeft(deadline))) {
        RVIPC_LOG(Level::ERROR, "error in receiving client information: ", connection->AsString());
        return false;
      }
    } catch (RvIpcErrorClosedByPeer const& e) {
      RVIPC_LOG(Level::ERROR, "error in receiving client information: ", e.what());
      return false;
    }
    // Converts from network order, so the bytes 00 00 00 07 give 7.
    id = ntohl(wire);
  }

  if (server) {
    if (server->GetID() != id) {
      std::string const received = std::to_string(id);
      std::string const supported = std::to_string(server->GetID());
      RVIPC_LOG(Level::ERROR, "server: wrong protocol ID (received=", received, ", supported=", supported, ")");
      throw RvException("server: wrong protocol ID (rcv=" + received + ", sup=" + supported + ")");
    }
  } else {
    // With no protocol given the id was always read, so a client sending 0 finds a protocol
    // registered under 0.
    auto const found = m_protocols.find(id);
    if (found == m_protocols.end()) {
      RVIPC_LOG(Level::ERROR, "server: unsupported protocol ID ->", id);
      throw RvException("server: unsupported protocol ID -> " + std::to_string(id));
    }
    server = found->second;
  }

  // Both units are owned here and deleted when _Execute returns by any path.
  std::unique_ptr<RvPDU> const request(server->CreatePDU());
  std::unique_ptr<RvPDU> const response(server->CreatePDU());
  if (!request || !response) throw RvException("ServerSession::process - the protocol made no unit");
  request->SetTransport(connection);
  request->SetDeadline(deadline);
  response->SetTransport(connection);
  response->SetDeadline(deadline);

  // At least one round always runs. Each round clears both units, then calls request PreParse,
  // response PreBuild, BuildResponse, request PostParse and response PostBuild in that order. The
  // first false stops the chain and fails the request.
  do {
    request->Clear();
    response->Clear();
    if (!(request->PreParse() && response->PreBuild() && server->BuildResponse(request.get(), response.get()) &&
          request->PostParse() && response->PostBuild())) {
      RVIPC_LOG(Level::ERROR, "server: an protocol error over ", connection->AsString());
      return false;
    }
  } while (!server->IsComplete());
  return true;
}

}  // namespace ipc
}  // namespace ravlo
