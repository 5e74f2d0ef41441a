#pragma once
#include "ipc/RvOnDemandPoolManager.h"

#include <boost/thread/mutex.hpp>

#include <atomic>

namespace ravlo {
namespace ipc {

// An on-demand pool that owns one listening connection per address and accepts one
// connection per request. Several threads may wait on the same listeners, each in slices so
// that a close of the pool reaches them; the ones that lose the race for an incoming
// connection go back to that wait. A process out of descriptors or memory leaves the peers
// waiting in the backlog: the threads pause between attempts, the spell is logged once, and
// accepting resumes when an accept succeeds again.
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
  // After an accept failed for want of descriptors or memory: logs the first failure of a
  // spell, then waits a moment (never past the deadline, which it reports as a time-out).
  void PauseForResources_(base::RvDeadline const& deadline, RvIPC const& listener, char const* reason);

  Pool m_listening;
  boost::mutex m_listening_mutex;  // guards m_listening; never held across a wait or an accept
  int m_backlog;
  std::atomic<bool> m_short_of_resources;  // a spell of failed accepts is on
};

}  // namespace ipc
}  // namespace ravlo
