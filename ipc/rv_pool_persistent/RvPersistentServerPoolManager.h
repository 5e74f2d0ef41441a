#pragma once
#include "base/RvTime.h"
#include "ipc/rv_pool_persistent/RvPersistentPoolManager.h"

#include <boost/thread/mutex.hpp>

#include <cstdint>
#include <list>
#include <string>

namespace ravlo {
namespace ipc {

// Listens on the pool's addresses and keeps accepted connections open across requests. The
// maintain thread accepts, watches the accepted connections and moves one to the ready pool
// as soon as its peer has sent something; server threads take it from there in GetReady and
// give it back with Release. While the settings' maximum of connections is held, the
// listening connections are not polled and new peers wait in the system's backlog.
class RvPersistentServerPoolManager : public RvPersistentPoolManager {
public:
  struct Stat {
    void Print(std::ofstream& file, int period) const;
    std::uint32_t created = 0;
    std::uint32_t max_established = 0;
    std::uint32_t max_donor = 0;
    std::uint32_t max_in_use = 0;
    std::uint32_t max_ready = 0;
  };

  explicit RvPersistentServerPoolManager(RvIpcFactory const& factory);
  ~RvPersistentServerPoolManager() override;

  bool Cancel(unsigned long thread_id) override;
  // Sleeps until the pool's state changes or a connection event arrives; the deadline is not
  // used.
  bool Sleep(base::RvDeadline const& deadline) override;
  boost::shared_ptr<RvIPC> GetReady(base::RvDeadline const& deadline) override;
  using RvSessionPoolManager::DumpStat;

protected:
  bool _CreatePools(bool partial, bool on_open) override;
  void _AddAddresses(std::list<std::string>& added) override;
  void _DeletePools() override;
  int _SizeBasePool() override;
  void _DeleteInactiveConnections(std::list<std::string>& removed) override;
  using RvPersistentPoolManager::_DeleteInactiveConnections;
  void DumpStat(std::ofstream& file, int period) override;
  void _MaintainPools() override;
  bool _AddDonorPool(RvEventList& list) override;
  void _ProcessDonorPool(event const& record) override;
  void _ProcessEstablishedPool(event const& record) override;
  bool IsNeedRecall() override;
  // Ends the maintainer's poll when a pause of accepting is over.
  void CorrectEstablishedTimeout_(base::RvTimeout& timeout) override;
  // One listening connection per address of the range.
  virtual void _CreateDonorPool(std::list<std::string>::const_iterator first,
                                std::list<std::string>::const_iterator last);

  // Closes a connection that is no longer connected; false for a live one.
  bool RemoveClose_(boost::shared_ptr<RvIPC>& connection);

private:
  // True while accepting pauses after a failure for want of descriptors or memory.
  bool AcceptPaused_() const;

  // Ranks with the established mutex in the lock order of RvPersistentPoolManager.h and is
  // never held with it: a connection moves between the two pools one lock at a time.
  Pool m_ready;
  boost::mutex m_ready_mutex;
  boost::mutex m_server_stat_mutex;  // a leaf
  Stat m_server_stat;
  // A spell of accepts failing for want of descriptors or memory, and when to try again; used
  // by the maintain thread only.
  bool m_short_of_resources;
  base::RvTime m_accept_again;
};

}  // namespace ipc
}  // namespace ravlo
