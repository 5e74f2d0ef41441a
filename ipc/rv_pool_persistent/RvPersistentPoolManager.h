#pragma once
#include "base/RvMultiEvent.h"
#include "base/RvTime.h"
#include "ipc/RvMaintainThread.h"
#include "ipc/RvSessionPoolManager.h"
#include "ipc/rv_ready.h"

#include <boost/shared_ptr.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/locks.hpp>
#include <boost/thread/mutex.hpp>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ravlo {
namespace base {
class RvControl;
class RvDeadline;
class RvTimeout;
}  // namespace base

namespace ipc {

// Commands of a persistent pool's maintain thread.
unsigned int const kCtlStop = 0x101;
unsigned int const kCtlWakeUp = 0x102;
unsigned int const kCtlConnectionReleased = 0x10A;
unsigned int const kCtlConnectionClosed = 0x10B;

// The common part of the pools that keep their connections open between exchanges. One
// maintain thread per manager, owned through m_maintainer from RunMaintainer to
// StopMaintainer, polls the control pipe and every idle connection in one wait and runs the
// subclass's hooks; executing threads take connections (GetReady of the subclass), give them
// back (Release), close them, sleep on the pool event or are cancelled. The thread is stopped
// by the stop command, which StopMaintainer and the destructor send before they join it.
class RvPersistentPoolManager : public RvSessionPoolManager, public RvIfMaintainedPool {
public:
  struct Stat {
    Stat() : closed(0) {}
    void Print(std::ofstream& file, int period) const;
    std::int32_t closed;  // connections closed through CloseConnection this period
  };

  explicit RvPersistentPoolManager(RvIpcFactory const& factory);
  ~RvPersistentPoolManager() override;

  bool Resume() override;
  // Broadcasts the state change and returns once no thread sleeps in Sleep_.
  void WakeUpAll() override;
  bool RunMaintainer() override;
  bool StopMaintainer() override;
  // Neither throws; a connection that cannot be given back is closed.
  void Release(boost::shared_ptr<RvIPC> connection) override;
  void CloseConnection(boost::shared_ptr<RvIPC> connection) override;
  using RvSessionPoolManager::DumpStat;

  // The maintain loop; returns only when the control pipe breaks, otherwise ends by exception.
  void Maintain() override;

protected:
  void _AddAddresses(std::list<std::string>& added) override;
  void _DeletePools() override;
  void _DeleteInactiveConnections(unsigned count) override;
  using RvSessionPoolManager::_DeleteInactiveConnections;
  void _WakeUpMaintainer() override;
  void DumpStat(std::ofstream& file, int period) override;

  // Waits on the pool event until the deadline with `lock` released; true whenever it returns.
  virtual bool Sleep_(base::RvDeadline const& deadline, boost::unique_lock<boost::mutex>& lock);
  // Returns when the caller should look at the pool again; otherwise throws RvTimedOut,
  // RvNeedRecall or RvThreadCanceled. Called with no pool lock held.
  virtual void _WaitReady(base::RvTimeout const& timeout);
  // True when the thread acknowledged within 3 seconds (or thread_id is 0).
  virtual bool _Cancel(unsigned long thread_id);
  virtual void _MaintainPools() = 0;
  virtual bool _AddDonorPool(RvEventList& list) = 0;
  virtual void _ProcessDonorPool(event const& record) = 0;
  virtual void _ProcessEstablishedPool(event const& record) = 0;
  virtual void CheckTimeout_();
  virtual void CorrectEstablishedTimeout_(base::RvTimeout& timeout);
  virtual bool IsNeedRecall() = 0;

  void IncSleepNum();
  void DecSleepNum();
  // Throws RvThreadCanceled after acknowledging a pending cancellation of the calling thread.
  void CheckCancelAndExitIfNeed();
  // Stops and joins a running maintainer; subclasses call it first in their destructors.
  void StopMaintainerIfRunning();
  // Sends a command when a control queue exists.
  void SendCtl(unsigned int command);

  // Lock order. Where a thread holds two of the pool's mutexes it took them in this order,
  // and under a later one it never takes an earlier one:
  //   1. the pool callers wait on: m_established_mutex, or a server's m_ready_mutex (never
  //      both); Sleep_ keeps it while it counts the sleeper in and out
  //   2. m_donor_mutex
  //   3. a client pool's m_total_mutex, then its m_target_mutex
  //   4. the leaves, under which nothing of the pool's is taken: m_handed_out_mutex,
  //      m_sleep_mutex, m_cancel_mutex, m_control_mutex, m_stat_mutex and the subclasses'
  //      statistics mutexes.
  // The events, the control queue and the in-use counter lock only inside themselves and may
  // be used under any of these. A connection closed while it sits in a pool is closed with
  // that pool's mutex held, so the connection handler's OnCloseConnection takes none of them.
  std::string m_name;
  base::RvMultiEvent m_cancel_event;
  Pool m_established;
  boost::mutex m_established_mutex;
  Pool m_donor;
  boost::mutex m_donor_mutex;
  std::list<unsigned long> m_cancel_requests;  // newest first
  boost::mutex m_cancel_mutex;
  boost::mutex m_sleep_mutex;
  boost::condition_variable m_sleep_cond;
  std::uint32_t m_sleep_num;
  boost::mutex m_stat_mutex;
  Stat m_stat;
  // Whether a connection given back is announced to the threads waiting in GetReady. A server
  // pool's threads wait for requests, which the maintainer announces, not for connections.
  bool m_announce_released;
  // The connections the maintainer's current poll watches, established or handed out (the
  // established mutex guards this too): a connection given back that is still among them
  // needs no pass of its own.
  std::vector<RvIPC const*> m_watched;
  // When the maintainer's current poll ends by itself; infinite when it does not.
  base::RvTime m_poll_until;

  // Lists a connection a client caller takes (the established mutex held): the maintainer
  // watches it for the peer's close only, so the answer arriving on it wakes nobody, and it
  // is still watched when it comes back.
  void HandOut_(boost::shared_ptr<RvIPC> const& connection);
  // The maintainer found a handed-out connection ready (the peer closed it during an
  // exchange): it is left out of the poll until it comes back, or the poll would spin.
  void MarkHandedOutReady_(RvIPC const* connection);

  static std::set<unsigned int> const m_sleep_ids;
  static std::set<unsigned int> const m_cancel_ids;

private:
  enum MaintainerState { kNoMaintainer, kMaintainerRunning, kMaintainerStopping, kMaintainerDied };
  friend struct MaintainerExit;

  // Set only by the owner thread (Run/StopMaintainer, destructor); the loop reads m_control
  // while it runs, so both are replaced only after the thread was joined.
  std::unique_ptr<RvMaintainThread> m_maintainer;
  std::unique_ptr<base::RvControl> m_control;
  // Guards m_control against the owner's replacement while other threads send commands.
  boost::mutex m_control_mutex;
  struct HandedOut {
    boost::shared_ptr<RvIPC> connection;
    bool ready;  // left out of the poll
  };
  // A leaf of the lock order: taken after the established mutex where both are held.
  boost::mutex m_handed_out_mutex;
  std::list<HandedOut> m_handed_out;
  // Drops a connection that came back or is closed from the handed-out list.
  void TakeBack_(RvIPC const* connection);
  // Lets executing threads see that the loop has ended by itself, so they fail at once
  // instead of waiting for connections nobody will make.
  std::atomic<int> m_maintainer_state;
};

}  // namespace ipc
}  // namespace ravlo
