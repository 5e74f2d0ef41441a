#pragma once
#include "ipc/RvOnDemandPoolManager.h"

namespace ravlo {
namespace ipc {

// An on-demand pool that connects to the first of its addresses that answers, once per
// request. Opening always succeeds: an unreachable address shows only when a request needs it.
class RvOnDemandClientPoolManager : public RvOnDemandPoolManager {
public:
  explicit RvOnDemandClientPoolManager(RvIpcFactory const& factory);
  ~RvOnDemandClientPoolManager() override;

protected:
  bool _CreatePools(bool partial, bool on_open) override;
  int _SizeBasePool() override;
  // The deadline bounds the wait for a free place; the connect has the pool's own timeout.
  boost::shared_ptr<RvIPC> GetReady_(base::RvDeadline const& deadline) override;
};

}  // namespace ipc
}  // namespace ravlo
