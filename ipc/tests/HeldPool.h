#pragma once
#include "ipc/rv_pool_persistent/RvPersistentClientPoolManager.h"

#include <condition_variable>
#include <mutex>

namespace ravlo {
namespace ipc {
namespace test {

// A persistent client pool whose maintain thread a test can stop at the top of a pass, so the
// order of the maintainer's work and the callers' is forced instead of left to chance. It also
// counts the passes and lets the test send control commands.
class HeldPool : public RvPersistentClientPoolManager {
public:
  using RvPersistentClientPoolManager::RvPersistentClientPoolManager;
  ~HeldPool() override;

  // The next pass waits at its top until Release.
  void Hold();
  void Release();
  // True while a pass waits at its top.
  bool Holding();
  int Passes();
  void Send(unsigned command) { SendCtl(command); }
  // Makes the maintainer start a pass.
  void WakeUp() { _WakeUpMaintainer(); }

protected:
  void _MaintainPools() override;

private:
  std::mutex mutex_;
  std::condition_variable cond_;
  bool hold_ = false;
  bool holding_ = false;
  int passes_ = 0;
};

}  // namespace test
}  // namespace ipc
}  // namespace ravlo
