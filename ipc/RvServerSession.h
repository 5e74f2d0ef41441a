#pragma once
#include "base/RvTimeout.h"
#include "ipc/RvSession.h"

#include <cstdint>
#include <map>

namespace ravlo {
namespace ipc {

// Serves client protocols: reads the identifier, picks the protocol (a fixed one given to
// Execute, or one of the registered ones) and per round lets it read the request and build
// the response, which it sends. Register and Deregister must not run while exchanges are
// served; the protocols are not owned and are shared by every exchange.
class RvServerSession : public RvSession, public virtual RvIfServerSession {
public:
  // Takes ownership of `pool`; a null pool throws RvParameterError. Exchanges run under the
  // caller's deadline until SetServerTimeout sets a limit of their own.
  explicit RvServerSession(RvIfPoolManager* pool);
  ~RvServerSession() override;

  // False, keeping the first, when a protocol with the same identifier is registered.
  bool Register(RvServerProtocol* protocol) override;
  bool Deregister(RvServerProtocol* protocol) override;
  bool Stop(unsigned long thread_id) override;
  virtual void SetServerTimeout(base::RvTimeout const& timeout);
  bool _Execute(RvProtocol* protocol, boost::shared_ptr<RvIPC> connection, base::RvDeadline const& deadline) override;
  void _CheckProtoCondition(RvProtocol* protocol) override;
  base::RvTimeout const& GetExecuteTimeout_() const override;
  // A server that waited in vain for a client is told to stop: throws RvThreadCanceled.
  void ProcessTimeoutEvent(base::RvTimedOut& timeout) const override;
  base::RvTimeout GetConnectTimeout() const override;

private:
  std::map<std::uint32_t, RvServerProtocol*> m_protocols;
  base::RvTimeout m_execute_timeout;
};

}  // namespace ipc
}  // namespace ravlo
