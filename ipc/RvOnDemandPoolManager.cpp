/*
 * A pool that keeps no idle connections. GetReady takes a new connection from the subclass's
 * GetReady_, counts it as in use and, with statistics on, as created; Release passes it to
 * CloseConnection. Maintainer start and stop do nothing, and Cancel refuses. _WaitMax blocks while
 * the in-use count is at the maximum and checks again after each pool event. DumpStat writes and
 * resets the created count under the stat mutex.
 */
#include "ipc/RvOnDemandPoolManager.h"

#include "base/RvDeadline.h"
#include "base/RvException.h"
#include "ipc/RvPoolEvents.h"
#include "ipc/RvSessionExceptions.h"
#include "ipc/detail/log_text.h"

#include <boost/thread/locks.hpp>

#include <ostream>
#include <string>

namespace ravlo {
namespace ipc {
using log4cxx::Level;

RvOnDemandPoolManager::RvOnDemandPoolManager(RvIpcFactory const& factory)
    : RvSessionPoolManager(factory), m_created(0) {}

RvOnDemandPoolManager::~RvOnDemandPoolManager() {}

bool RvOnDemandPoolManager::Cancel(unsigned long) { return false; }

bool RvOnDemandPoolManager::RunMaintainer() { return true; }

bool RvOnDemandPoolManager::StopMaintainer() { return true; }

bool RvOnDemandPoolManager::Sleep(base::RvDeadline const& deadline) {
  RVIPC_LOG(Level::DEBUG, "RvOnDemandPoolManager::Sleep()");
  return !m_event.TimedWait(kOnDemandSleepIds, deadline).second.empty();
}

boost::shared_ptr<RvIPC> RvOnDemandPoolManager::GetReady(base::RvDeadline const& deadline) {
  boost::shared_ptr<RvIPC> const connection = GetReady_(deadline);
  if (connection) {
    m_in_use.AddRef(0);
    // Counted only with statistics on; the mutex keeps this in step with DumpStat's reset.
    if (m_settings.IsStat()) {
      boost::lock_guard<boost::mutex> lock(m_stat_mutex);
      ++m_created;
    }
  }
  return connection;
}

void RvOnDemandPoolManager::Release(boost::shared_ptr<RvIPC> connection) { CloseConnection(connection); }

void RvOnDemandPoolManager::_WaitMax(base::RvDeadline const& deadline) {
  for (;;) {
    unsigned const max = m_settings.GetMax();
    // A maximum of 0 means no limit.
    if (max == 0 || m_in_use.Value() < max) return;
    RvPoolEvent const event = m_event.TimedWait(deadline);
    switch (event.first) {
      case kPoolEventDestroyed: throw base::RvThreadCanceled("ODP-Manager::GetReady");
      case kPoolEventStateChanged:
        RVIPC_LOG(Level::DEBUG, "ODP-Manager::GetReady - need reentrance");
        // The caller must start GetReady again, since the pool's state is no longer what it was.
        throw base::RvNeedRecall();
      case kPoolEventConnectionReady:
        RVIPC_LOG(Level::DEBUG, "ODP-Manager::GetReady - a new connection has been established by the manager");
        // The loop checks the in-use count again before waiting once more.
        break;
      case kPoolEventConnectionClosed:
        RVIPC_LOG(Level::DEBUG, "ODP-Manager::GetReady - a connection has been closed");
        break;
      // Any other event ends the wait with an error.
      default: {
        std::string const text = "ODP-Manager::GetReady got event " + std::to_string(event.first);
        RVIPC_LOG(Level::DEBUG, text);
        throw base::RvException(text);
      }
    }
  }
}

void RvOnDemandPoolManager::DumpStat(std::ofstream& file, int period) {
  boost::lock_guard<boost::mutex> lock(m_stat_mutex);
  // E.g. 120 created over a period of 60 gives a frequency of 2; the reset makes each dump cover
  // its own period.
  file << "created: " << m_created << "; frequency: " << static_cast<double>(m_created) / period << " num/sec\n";
  m_created = 0;
}

}  // namespace ipc
}  // namespace ravlo
