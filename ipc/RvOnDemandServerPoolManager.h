#pragma once
#include "ipc/RvOnDemandPoolManager.h"

#include <boost/thread/mutex.hpp>

namespace ravlo {
namespace ipc {

// An on-demand pool that owns one listening connection per address and accepts one
// connection per request. Several threads may wait on the same listeners, each in slices so
// that a close of the pool reaches them; the ones that lose the race for an incoming
// connection go back to that wait.
class RvOnDemandServerPoolManager : public RvOnDemandPoolManager {
public:
  explicit RvOnDemandServerPoolManager(RvIpcFactory const& factory);
  // Drops the listening connections without closing them explicitly.
  ~RvOnDemandServerPoolManager() override;

protected:
  bool _CreatePools(bool partial, bool on_open) override;
  void _AddAddresses(std::list<std::string>& added) override;
  void _DeletePools() override;
  int _SizeBasePool() override;
  void _DeleteInactiveConnections(std::list<std::string>& removed) override;
  void _DeleteInactiveConnections(unsigned count) override;
  boost::shared_ptr<RvIPC> GetReady_(base::RvDeadline const& deadline) override;
  // Opens a listening connection on `address`; false (logged) when it cannot.
  virtual bool _AddToBasePool(std::string& address);

private:
  Pool m_listening;
  boost::mutex m_listening_mutex;  // guards m_listening; never held across a wait or an accept
  int m_backlog;
};

}  // namespace ipc
}  // namespace ravlo
