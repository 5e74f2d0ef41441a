/*
 * Out-of-line destructors for the session interfaces, and a default InitConnections that ignores
 * its addresses and reports failure.
 */
#include "ipc/RvIfSession.h"

namespace ravlo {
namespace ipc {

RvIfSession::~RvIfSession() {}
RvIfClientSession::~RvIfClientSession() {}
RvIfServerSession::~RvIfServerSession() {}

}  // namespace ipc
}  // namespace ravlo

namespace Connection {

BlockingConnection::~BlockingConnection() {}

bool BlockingConnection::InitConnections(std::vector<std::string> const& /*addresses*/) { return false; }

}  // namespace Connection
