/*
 * Each maintain pass counts itself, waits at its top while a hold is set and then runs the base
 * pool's maintenance.
 */
#include "ipc/tests/HeldPool.h"

namespace ravlo {
namespace ipc {
namespace test {

// Release must come first: a pass held at its top waits until hold_ is cleared and would keep the
// maintainer from stopping.
HeldPool::~HeldPool() {
  Release();
  // The maintainer runs this class's _MaintainPools until it has stopped.
  StopMaintainerIfRunning();
}

void HeldPool::Hold() {
  std::lock_guard<std::mutex> lock(mutex_);
  hold_ = true;
}

void HeldPool::Release() {
  std::lock_guard<std::mutex> lock(mutex_);
  hold_ = false;
  cond_.notify_all();
}

bool HeldPool::Holding() {
  std::lock_guard<std::mutex> lock(mutex_);
  return holding_;
}

int HeldPool::Passes() {
  std::lock_guard<std::mutex> lock(mutex_);
  return passes_;
}

void HeldPool::_MaintainPools() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    ++passes_;
    holding_ = hold_;
    // The predicate also covers a Release that lands before the wait begins, and spurious wakeups.
    cond_.wait(lock, [this] { return !hold_; });
    holding_ = false;
  }
  RvPersistentClientPoolManager::_MaintainPools();
}

}  // namespace test
}  // namespace ipc
}  // namespace ravlo
