#pragma once
#include <memory>
#include <string>

namespace boost {
class thread;
}

namespace ravlo {
namespace ipc {

// A pool whose upkeep runs on a thread of its own.
class RvIfMaintainedPool {
public:
  // Runs the pool's maintain loop until the pool stops it (normally with RvThreadCanceled).
  virtual void Maintain() = 0;
  virtual ~RvIfMaintainedPool();
};

// Owns the thread that runs a pool's Maintain; starts it at construction. The owner (the pool)
// makes Maintain return first, then destroys this object, which joins the thread.
class RvMaintainThread {
public:
  // `name` goes in front of the fatal log texts. A null pool throws RvParameterError; a thread
  // that cannot be started throws RvException.
  RvMaintainThread(RvIfMaintainedPool* pool, std::string name);
  virtual ~RvMaintainThread();
  RvMaintainThread(RvMaintainThread const&) = delete;
  RvMaintainThread& operator=(RvMaintainThread const&) = delete;

  // The thread's body.
  virtual void operator()();

private:
  RvIfMaintainedPool* m_pool;
  std::unique_ptr<boost::thread> m_thread;
  std::string m_name;
};

}  // namespace ipc
}  // namespace ravlo
