/*
 * Client form of the on-demand pool: nothing is opened in advance, the base pool's size is the
 * configured maximum, and each request waits for a free place, then connects anew.
 */
#include "ipc/RvOnDemandClientPoolManager.h"

#include "ipc/RvIPC.h"
#include "ipc/RvPoolUtility.h"

namespace ravlo {
namespace ipc {

RvOnDemandClientPoolManager::RvOnDemandClientPoolManager(RvIpcFactory const& factory)
    : RvOnDemandPoolManager(factory) {}

RvOnDemandClientPoolManager::~RvOnDemandClientPoolManager() {}

bool RvOnDemandClientPoolManager::_CreatePools(bool, bool) { return true; }

int RvOnDemandClientPoolManager::_SizeBasePool() { return static_cast<int>(GetMaxIpc()); }

boost::shared_ptr<RvIPC> RvOnDemandClientPoolManager::GetReady_(base::RvDeadline const& deadline) {
  _WaitMax(deadline);
  return RvPoolUtility::CreateClientConnection(this, true);
}

}  // namespace ipc
}  // namespace ravlo
