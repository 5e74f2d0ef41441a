/*
 * Runs a pool's Maintain on a thread started in the constructor and joined in the destructor. The
 * thread body catches everything Maintain throws: a cancel counts as a normal stop, and anything
 * else is logged as fatal. So no exception leaves the thread. The destructor waits for the thread,
 * so Maintain must be made to return before it runs.
 */
#include "ipc/RvMaintainThread.h"

#include "base/RvException.h"
#include "ipc/detail/log_text.h"

#include <boost/thread/thread.hpp>

#include <exception>
#include <utility>

namespace ravlo {
namespace ipc {
using log4cxx::Level;

RvIfMaintainedPool::~RvIfMaintainedPool() {}

RvMaintainThread::RvMaintainThread(RvIfMaintainedPool* pool, std::string name) : m_pool(pool), m_name(std::move(name)) {
  if (!m_pool) {
    RVIPC_LOG(Level::FATAL, m_name, " MaintainThread::ctor - maintained pool doesn't specified");
    throw base::RvParameterError("MaintainThread::ctor", "PoolManager");
  }
  try {
    // The lambda captures this, so the object must outlive the thread; the join in the destructor
    // provides that.
    m_thread.reset(new boost::thread([this] { (*this)(); }));
  } catch (...) {
    // Any failure to start becomes a null pointer, reported just below.
    m_thread.reset();
  }
  if (!m_thread) {
    RVIPC_LOG(Level::FATAL, m_name, " MaintainThread::ctor - cannot create thread");
    throw base::RvException("MaintainThread::ctor - cannot create thread");
  }
}

RvMaintainThread::~RvMaintainThread() {
  try {
    if (m_thread && m_thread->joinable()) m_thread->join();
    // On a successful join this return skips the detach below.
    return;
  } catch (std::exception const& e) {
    RVIPC_LOG(Level::FATAL, m_name, " MaintainThread::dtor - ", e.what());
  } catch (...) {
    RVIPC_LOG(Level::FATAL, m_name, " MaintainThread::dtor - cannot join the thread");
  }
  // A thread object still joinable at destruction ends the process.
  if (m_thread && m_thread->joinable()) m_thread->detach();
}

void RvMaintainThread::operator()() {
  try {
    m_pool->Maintain();
  } catch (base::RvThreadCanceled const&) {
    RVIPC_LOG(Level::DEBUG, "RvMaintainThread: catch stop thread");
  } catch (std::exception const& e) {
    RVIPC_LOG(Level::FATAL, m_name, " MaintainThread::run exception(", e.what(), ")");
  } catch (...) {
    RVIPC_LOG(Level::FATAL, m_name, " MaintainThread::run exception(unknown)");
  }
}

}  // namespace ipc
}  // namespace ravlo
