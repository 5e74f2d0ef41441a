#pragma once
#include "ipc/RvClientSession.h"
#include "ipc/RvIpcFactory.h"
#include "ipc/RvSingleton.h"
#include "ipc/rv_pool_persistent/RvPersistentPoolManager.h"

#include <boost/thread/mutex.hpp>

#include <cstdint>

namespace ravlo {
namespace ipc {

// Keeps client connections to the peer open between exchanges. The target number starts at
// the settings' minimum, rises by one whenever a caller finds every connection in use and
// falls back as extra connections stay idle past the settings' idle time; the maintain thread
// connects until the total meets the target, replaces connections the peer closed and closes
// idle ones. Connections that make up the minimum are never closed for idleness.
class RvPersistentClientPoolManager : public RvPersistentPoolManager {
public:
  struct Stat {
    void Print(std::ofstream& file, int period) const;
    std::uint32_t on_request = 0;
    std::uint32_t created = 0;
    std::uint32_t max_total = 0;
    std::uint64_t total_sum = 0;
    std::uint32_t by_timeout = 0;
    std::uint32_t max_established = 0;
    std::uint32_t max_donor = 0;
    std::uint32_t max_in_use = 0;
  };

  explicit RvPersistentClientPoolManager(RvIpcFactory const& factory);
  ~RvPersistentClientPoolManager() override;

  bool Open(std::list<std::string> const& addresses, ConnSettings const& settings, bool partial) override;
  bool Reopen(std::list<std::string> const& addresses, ConnSettings const& settings, bool partial) override;
  bool Cancel(unsigned long thread_id) override;
  bool Sleep(base::RvDeadline const& deadline) override;
  boost::shared_ptr<RvIPC> GetReady(base::RvDeadline const& deadline) override;
  void CorrectConnectionsNum(unsigned count) override;
  using RvSessionPoolManager::DumpStat;

  unsigned GetTotal();
  unsigned GetCurrTarget();
  void SetCurrTarget(unsigned target);

protected:
  bool _CreatePools(bool partial, bool on_open) override;
  void _CloseConnection(boost::shared_ptr<RvIPC> connection, bool counted) override;
  int _SizeBasePool() override;
  void _DeleteInactiveConnections(std::list<std::string>& removed) override;
  using RvPersistentPoolManager::_DeleteInactiveConnections;
  void _DeletePools() override;
  void DumpStat(std::ofstream& file, int period) override;
  void _MaintainPools() override;
  bool _AddDonorPool(RvEventList& list) override;
  void _ProcessDonorPool(event const& record) override;
  void _ProcessEstablishedPool(event const& record) override;
  void CheckTimeout_() override;
  void CorrectEstablishedTimeout_(base::RvTimeout& timeout) override;
  bool IsNeedRecall() override;
  // Makes `count` connections on the calling thread and files them. `bAtLeastOne`: go on
  // after a failure as long as one attempt may still succeed; `bOkIfNoConnections`: the first
  // failure ends the call as a success.
  virtual bool _CreateDonorPool(unsigned count, bool bAtLeastOne, bool bOkIfNoConnections);

  // Closes an idle connection whose time is up and empties its entry; called with
  // m_established_mutex held.
  void CloseByTimeout(boost::shared_ptr<RvIPC>& entry);

private:
  // Waits for a change of the pool for at most a second, or until the deadline when that
  // comes first (then RvTimedOut).
  void WaitSlice(base::RvDeadline const& deadline);
  // Closes the expired entries of the established pool (its mutex held); true when any was.
  bool CloseExpired();

  // Taken after the pools' mutexes and before m_target_mutex where they nest (GetReady holds
  // the established mutex, then both); see the lock order in RvPersistentPoolManager.h.
  boost::mutex m_total_mutex;
  std::uint32_t m_total;  // connections created and not yet closed, wherever they are
  boost::mutex m_target_mutex;
  std::uint32_t m_curr_target;
  boost::mutex m_client_stat_mutex;  // a leaf
  Stat m_client_stat;
};

// A client session over a new persistent client pool; nothing is opened yet. The caller owns
// the session, which owns the pool.
inline RvClientSession* CreatePersistentClientSession() {
  RvIpcFactory const& factory = *patterns::RvSingleton<RvIpcFactory>::instance();
  RvIfPoolManager* manager = new RvPersistentClientPoolManager(factory);
  return new RvClientSession(manager);
}

}  // namespace ipc
}  // namespace ravlo
