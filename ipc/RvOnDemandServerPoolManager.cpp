/*
 * Serves a server-side on-demand pool by opening one listening connection per address and
 * accepting one connection per request. GetReady_ first waits for room under the pool's max. It
 * then polls a fresh snapshot of the listeners in slices, drops any listener that reports an error
 * or a close, and hands the ready one to RvPoolUtility::CreateServerConnection. A lost race for a
 * peer sends the thread back to polling, and a resource error sends it through PauseForResources_.
 * m_listening is shared by all threads under m_listening_mutex, and m_short_of_resources marks a
 * spell of failed accepts for every thread at once.
 */
#include "ipc/RvOnDemandServerPoolManager.h"

#include "base/RvDeadline.h"
#include "base/RvException.h"
#include "base/RvTimeout.h"
#include "ipc/RvIPC.h"
#include "ipc/RvIpcFactory.h"
#include "ipc/RvPoolUtility.h"
#include "ipc/detail/log_text.h"
#include "ipc/detail/resource_error.h"
#include "ipc/detail/time_left.h"
#include "ipc/rv_ready.h"

#include <boost/thread/locks.hpp>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <exception>
#include <thread>

namespace ravlo {
namespace ipc {

using base::RvException;
using log4cxx::Level;

namespace {
// POLLHUP is asked for so that a hung-up listener also ends the wait; the kBroken check then
// removes it instead of trying an accept.
int const kReadable = POLLIN | POLLHUP;
// Any of these on a listener removes it from the pool rather than leading to an accept.
int const kBroken = POLLERR | POLLHUP | POLLNVAL;
// The longest a thread waits for a connection before it looks at the listeners again. Closing
// a listener does not wake a thread that polls it, so a pool closed under waiting threads
// (by the session's Close or destruction) is noticed within one slice.
base::RvTimeout const kWaitSlice(250, base::RvTimeout::MILLISECONDS);
// How long accepting pauses when the process is out of descriptors or memory. The peer stays
// in the backlog, so its listener is ready at once: without the pause the wait would spin.
base::RvTimeout const kAcceptPause(200, base::RvTimeout::MILLISECONDS);
}  // namespace

// Each listener is made with a backlog of 64 pending peers, and no spell of resource shortage is
// on at the start.
RvOnDemandServerPoolManager::RvOnDemandServerPoolManager(RvIpcFactory const& factory)
    : RvOnDemandPoolManager(factory), m_backlog(64), m_short_of_resources(false) {
  // One connection wakes every thread that waits on its listener. Those that lose the race
  // for it go back to the wait in slices instead of waiting in the accept, where nothing
  // would end their wait until the next peer came.
  m_accept_timeout = base::kTimeoutNowait;
}

RvOnDemandServerPoolManager::~RvOnDemandServerPoolManager() {
  boost::lock_guard<boost::mutex> lock(m_listening_mutex);
  m_listening.clear();
}

bool RvOnDemandServerPoolManager::_AddToBasePool(std::string& address) {
  // The address is passed as the local end and the remote end is left empty, which gives a
  // connection to listen on.
  boost::shared_ptr<RvIPC> const listening = m_factory.CreateIPC(address, std::string());
  if (!listening) {
    RVIPC_LOG(Level::WARN, "ODSP-Manager::CreatePool - cannot create listening connection at ", address);
    return false;
  }
  // The listener joins m_listening only after Create and Listen both succeeded. A throw at any
  // step is logged and gives false, so callers count the address as not opened.
  try {
    listening->SetServerRole(true);
    listening->Create();
    listening->Listen(m_backlog);
    boost::lock_guard<boost::mutex> lock(m_listening_mutex);
    m_listening.push_back(listening);
    return true;
  } catch (std::exception const& e) {
    RVIPC_LOG(Level::ERROR, "ODSP-Manager::CreatePool - can`t create listening connection at ", address, ": ",
              e.what());
    return false;
  }
}

void RvOnDemandServerPoolManager::_AddAddresses(std::list<std::string>& added) {
  // Failures are only logged by _AddToBasePool, so an added address that cannot listen is simply
  // absent from the pool.
  for (std::string& address : added) _AddToBasePool(address);
}

bool RvOnDemandServerPoolManager::_CreatePools(bool partial, bool on_open) {
  std::list<std::string> addresses = GetAddresses();
  int opened = 0;
  for (std::string& address : addresses) {
    if (_AddToBasePool(address)) ++opened;
  }
  // With no listener opened this throws, unless it runs on open. On open an empty pool is allowed,
  // and GetReady_ later throws "no listening connections".
  if (opened == 0 && !on_open) {
    RVIPC_LOG(Level::ERROR, "ODSP-Manager::CreatePool - cannot create at least one listening connection");
    throw RvException("ODSP-Manager::CreatePools - cannot create at least one listening connection");
  }
  // Without partial, the pool must hold one listener per address. For example, 3 addresses with 2
  // opened throws. The size is of the whole pool, so listeners that were there before this call
  // count too.
  if (!partial && _SizeBasePool() != static_cast<int>(addresses.size())) {
    RVIPC_LOG(Level::ERROR, "ODSP-Manager::CreatePool - cannot create some of listening connection");
    throw RvException("ODSP-Manager::CreatePools - cannot create some of listening connection");
  }
  return true;
}

int RvOnDemandServerPoolManager::_SizeBasePool() {
  boost::lock_guard<boost::mutex> lock(m_listening_mutex);
  return static_cast<int>(m_listening.size());
}

void RvOnDemandServerPoolManager::_DeleteInactiveConnections(std::list<std::string>& removed) {
  boost::lock_guard<boost::mutex> lock(m_listening_mutex);
  _DeleteFromPool(m_listening, removed, true);
}

void RvOnDemandServerPoolManager::_DeleteInactiveConnections(unsigned count) {
  boost::lock_guard<boost::mutex> lock(m_listening_mutex);
  // The count is clamped to the pool's size: asking for 5 with 2 listeners deletes 2.
  _DeleteFromPool(m_listening, std::min<unsigned>(count, static_cast<unsigned>(m_listening.size())));
}

void RvOnDemandServerPoolManager::_DeletePools() {
  boost::lock_guard<boost::mutex> lock(m_listening_mutex);
  // Unlike the destructor, this closes each listener before dropping it; threads polling one
  // notice within a wait slice.
  std::for_each(m_listening.begin(), m_listening.end(), Closer());
  m_listening.clear();
}

boost::shared_ptr<RvIPC> RvOnDemandServerPoolManager::GetReady_(base::RvDeadline const& deadline) {
  // May throw RvNeedRecall or RvTimedOut before any listener is looked at.
  _WaitMax(deadline);
  for (;;) {
    // Each pass builds its poll list from the current listeners under the mutex and then polls
    // without it, so listeners added or removed between slices are picked up.
    RvEventList list;
    {
      boost::lock_guard<boost::mutex> lock(m_listening_mutex);
      if (m_listening.empty()) break;
      AddEvents(m_listening, kReadable, list);
    }
    base::RvTimeout const left = detail::TimeLeft(deadline);
    // Only the slice that reaches the deadline is the last. With 600 ms left, the thread polls 250
    // ms, then 250 ms with 350 ms left, then the final 100 ms as the last slice.
    bool const lastSlice = left <= kWaitSlice;
    std::size_t const ready = SelectReady(list, lastSlice ? left : kWaitSlice, true);
    // No listener ready in the slice. Before the last slice the loop simply polls again; in the
    // last one it times out.
    if (ready == static_cast<std::size_t>(-1)) {
      if (!lastSlice) continue;
      RVIPC_LOG(Level::INFO, "ODSP-Manager::GetReady is timed out (deadline=", deadline.AsString(), ")");
      throw base::RvTimedOut("ODSP-Manager::GetReady", deadline);
    }
    event const& record = list[ready];
    if (record.revents & kBroken) {
      if (record.revents & POLLNVAL) {
        RVIPC_LOG(Level::DEBUG, "ODSP-Manager::GetReady - ", record.connection->AsString(), " is already closed");
      } else {
        RVIPC_LOG(Level::INFO, "ODSP-Manager::GetReady - ", record.connection->AsString(), " is probably broken");
      }
      boost::lock_guard<boost::mutex> lock(m_listening_mutex);
      // The broken listener is removed by pointer, so the next pass no longer polls it. If it was
      // the only one, the loop ends in "no listening connections".
      m_listening.remove(record.connection);
      continue;
    }
    if (record.revents & POLLIN) {
      RVIPC_LOG(Level::DEBUG, "ODSP-Manager::GetReady - a new connection is ready to be established by ",
                record.connection->AsString());
      // The accept runs with no wait, so a peer already taken by another thread ends in RvTimedOut
      // rather than blocking. A connection refused by the handler is thrown on to the caller.
      try {
        boost::shared_ptr<RvIPC> connection = RvPoolUtility::CreateServerConnection(this, record.connection);
        // The exchange gives true only on the first success after a spell of failures, so the
        // resumption is logged once across all threads.
        if (m_short_of_resources.exchange(false)) {
          RVIPC_LOG(Level::INFO, "ODSP-Manager::GetReady - accepting new connections again by ",
                    record.connection->AsString());
        }
        return connection;
      } catch (base::RvTimedOut const&) {
        // Another thread took the connection first.
      } catch (base::RvSystemError const& e) {
        // Only errors classed as resource shortages are retried after a pause; any other system
        // error goes to the caller.
        if (!detail::IsResourceError(e.ErrorCode())) throw;
        PauseForResources_(deadline, *record.connection, e.what());
      }
    }
  }
  // Reached only through the break, when the pool holds no listeners.
  RVIPC_LOG(Level::WARN, "ODSP-Manager::GetReady - no listening connections");
  throw RvException("ODSP-Manager::GetReady - no listening connections");
}

void RvOnDemandServerPoolManager::PauseForResources_(base::RvDeadline const& deadline, RvIPC const& listener,
                                                     char const* reason) {
  // The exchange gives false only for the first failure of a spell, so each spell logs one error
  // however many threads hit it.
  if (!m_short_of_resources.exchange(true)) {
    RVIPC_LOG(Level::ERROR, "ODSP-Manager::GetReady - cannot accept a connection by ", listener.AsString(), ": ",
              reason, "; accepting again after a pause");
  }
  base::RvTimeout const left = detail::TimeLeft(deadline);
  // With no time left the call times out at once instead of sleeping for nothing and polling
  // again.
  if (left == base::kTimeoutNowait) {
    RVIPC_LOG(Level::INFO, "ODSP-Manager::GetReady is timed out (deadline=", deadline.AsString(), ")");
    throw base::RvTimedOut("ODSP-Manager::GetReady", deadline);
  }
  // The pause is the smaller of the time left and 200 ms: 150 ms left sleeps 150 ms, while 1 s
  // left sleeps 200 ms before the caller polls again.
  base::RvTimeout const pause = left < kAcceptPause ? left : kAcceptPause;
  std::this_thread::sleep_for(std::chrono::milliseconds(pause.AsUnit(base::RvTimeout::MILLISECONDS)));
}

}  // namespace ipc
}  // namespace ravlo
