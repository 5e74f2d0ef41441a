#pragma once
#include "ipc/RvSessionPoolManager.h"

#include <boost/thread/mutex.hpp>

namespace ravlo {
namespace ipc {

// A pool that keeps no idle connections: every GetReady makes a fresh connection and every
// Release closes it. While the settings' max are in use, further callers wait for a free
// place. Runs no thread; any number of executing threads may call in at once.
class RvOnDemandPoolManager : public RvSessionPoolManager {
public:
  explicit RvOnDemandPoolManager(RvIpcFactory const& factory);
  ~RvOnDemandPoolManager() override;

  bool Cancel(unsigned long thread_id) override;
  // Waits for a change of the pool's state (WakeUpAll) until the deadline.
  bool Sleep(base::RvDeadline const& deadline) override;
  bool RunMaintainer() override;
  bool StopMaintainer() override;
  boost::shared_ptr<RvIPC> GetReady(base::RvDeadline const& deadline) override;
  // Closes the connection: connections are never reused.
  void Release(boost::shared_ptr<RvIPC> connection) override;
  using RvSessionPoolManager::DumpStat;

protected:
  void DumpStat(std::ofstream& file, int period) override;
  // Waits until fewer than max connections are in use. Throws RvNeedRecall when the pool's
  // state changed meanwhile, RvTimedOut at the deadline.
  virtual void _WaitMax(base::RvDeadline const& deadline);
  // A new connection, null when none could be made.
  virtual boost::shared_ptr<RvIPC> GetReady_(base::RvDeadline const& deadline) = 0;

private:
  boost::mutex m_stat_mutex;  // guards m_created
  int m_created;              // connections handed out since the last statistics record
};

}  // namespace ipc
}  // namespace ravlo
