#pragma once
#include "base/RvTimeout.h"
#include "ipc/RvSession.h"

namespace ravlo {
namespace ipc {

// Something whose number of connections can be corrected from outside.
class IfCorrectConnections {
public:
  virtual ~IfCorrectConnections();
  virtual void CorrectConnectionsNum(unsigned count) = 0;
};

// Runs client protocols: announces the protocol by its identifier, then per round sends the
// request the protocol builds and lets it parse the response straight from the connection.
// Both phases of Execute run under the caller's deadline.
class RvClientSession : public RvSession, public IfCorrectConnections, public virtual RvIfClientSession {
public:
  // Takes ownership of `pool`; a null pool throws RvParameterError.
  explicit RvClientSession(RvIfPoolManager* pool);
  ~RvClientSession() override;

  bool Open(std::string const& address, ConnSettings const& settings) override;
  using RvSession::Open;
  void CorrectConnectionsNum(unsigned count) override;
  bool _Execute(RvProtocol* protocol, boost::shared_ptr<RvIPC> connection, base::RvDeadline const& deadline) override;
  // Refuses a null protocol and one that is not a client protocol.
  void _CheckProtoCondition(RvProtocol* protocol) override;
  base::RvTimeout const& GetExecuteTimeout_() const override;
  // Throws a copy of `timeout`.
  void ProcessTimeoutEvent(base::RvTimedOut& timeout) const override;
  base::RvTimeout GetConnectTimeout() const override;

private:
  base::RvTimeout m_connect_timeout;
};

}  // namespace ipc
}  // namespace ravlo
