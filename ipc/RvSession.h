#pragma once
#include "ipc/RvIfSession.h"
#include "ipc/RvRefCounter.h"

#include <boost/shared_ptr.hpp>
#include <boost/thread/mutex.hpp>

#include <atomic>
#include <list>
#include <string>
#include <vector>

namespace ravlo {
namespace ipc {

class RvIfPoolManager;
class RvSessionState;

// The common part of the client and server sessions. Owns its pool manager, keeps a lifecycle
// state (RvSessionState), turns its address list ("pid:" files included) into the pool's list,
// and runs each Execute in two phases: take a ready connection within the connection deadline,
// then let the concrete session run the exchange within the exchange deadline; the connection
// then goes back to the pool or is closed.
// Any number of threads may Execute at once while others Open, Pause, Resume or Close; the
// state lock is held only to read or replace the state pointer, never while the pool works.
// Destruction turns away waiting exchanges and waits for those in flight before the pool
// manager goes; the concrete sessions do that first thing in their own destructors.
class RvSession : public Connection::BlockingConnection, public virtual RvIfSession {
public:
  // Takes ownership of `pool`; a null pool throws RvParameterError.
  explicit RvSession(RvIfPoolManager* pool);
  ~RvSession() override;

  void Block(int) override;
  void Unblock() override;
  bool Open(std::string const& address, ConnSettings const& settings) override;
  bool Open(std::list<std::string> const& addresses, ConnSettings const& settings,
            std::vector<std::string>* resolved) override;
  // Waits until no exchange is in flight and refuses new ones until Open; exchanges still
  // running after a grace period have their connections shut down.
  bool Close() override;
  bool Pause() override;
  bool Resume() override;
  bool Execute(RvProtocol* protocol, base::RvDeadline const& deadline) override;
  // A negative count of seconds means no limit.
  virtual bool Execute(RvProtocol* protocol, int seconds);
  void DumpStat(std::string const& path) override;
  // The caller owns the copy.
  virtual RvSessionState* _GetStateCopy() const;
  virtual void _SwitchState(RvSessionState const* state) const;
  void _Release(boost::shared_ptr<RvIPC> connection) override;

protected:
  // Refuses new exchanges, wakes those waiting for a connection, waits for those in flight,
  // then terminates the state machine (which deletes the pool manager). Runs once; never
  // throws. Every concrete session calls it first in its destructor, while the members and
  // overrides that running exchanges use still exist.
  void _Shutdown();
  RvIfPoolManager* _PoolManager() const { return m_pool; }

private:
  friend class RvSessionState;

  // Wakes every thread waiting inside the pool, so that it looks at the state again.
  void WakeWaiters();
  // Waits for the exchanges in flight; those still running after a grace period have their
  // connections shut down, so that one blocked on a silent peer ends, and are then waited for.
  void WaitForExchanges(char const* who);
  // Shuts down the connections of the exchanges in flight and every one handed out later.
  void ShutDownInFlight();
  class InUse;
  // Whether the session left the state that `copy` was made of.
  bool StateChangedFrom(RvSessionState const& copy) const;

  mutable RvIfPoolManager* m_pool;
  mutable RvSessionState const* m_state;
  mutable boost::mutex m_state_mutex;  // guards m_state
  base::RvRefCounter m_counter;        // Execute calls in flight
  // Set by Close once it refuses new exchanges; Open lifts the refusal. Only then does Open
  // reset the counter, which would otherwise lose count of exchanges still in flight.
  std::atomic<bool> m_refusing;
  bool m_shut_down;
  // The connections of the exchanges in flight, from the moment the pool hands one out until
  // it goes back; an entry's descriptor stays open while it is listed.
  boost::mutex m_in_flight_mutex;
  std::list<boost::shared_ptr<RvIPC>> m_in_flight;
  bool m_shutting_down;  // set by ShutDownInFlight, lifted by Open
};

}  // namespace ipc
}  // namespace ravlo
