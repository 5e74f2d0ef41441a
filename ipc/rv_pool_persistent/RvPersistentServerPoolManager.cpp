/*
 * Accepts peers on listening connections and moves each accepted connection through the server
 * pools. The maintain thread polls the donor (listening) pool only while fewer than the maximum of
 * connections are held. It accepts new connections into the established pool, and once POLLIN
 * shows that a peer has sent something it moves that connection to the ready pool and sets
 * kEvConnectionReady. Executing threads take connections from the ready pool in GetReady, each
 * counted in m_in_use. When an accept fails for want of descriptors or memory,
 * m_short_of_resources keeps the listeners out of the poll and shortens its timeout until
 * m_accept_again.
 */
#include "ipc/rv_pool_persistent/RvPersistentServerPoolManager.h"

#include "base/RvDeadline.h"
#include "base/RvException.h"
#include "base/RvTime.h"
#include "ipc/RvIPC.h"
#include "ipc/RvIpcFactory.h"
#include "ipc/RvPoolEvents.h"
#include "ipc/RvPoolUtility.h"
#include "ipc/detail/idle_probe.h"
#include "ipc/detail/log_text.h"
#include "ipc/detail/resource_error.h"

#include <algorithm>
#include <exception>

namespace ravlo {
namespace ipc {

using base::RvDeadline;
using base::RvException;
using detail::Hex;
using log4cxx::Level;

namespace {

// Revents that mean the descriptor is unusable: a listener or established connection reporting any
// of them is dropped instead of read.
short const kPollBroken = POLLERR | POLLHUP | POLLNVAL;
// How long accepting pauses when the process is out of descriptors or memory.
base::RvTimeout const kAcceptPause(200, base::RvTimeout::MILLISECONDS);

}  // namespace

// Rates divide by the period, so 50 connections created over a period of 10 print 5 num/sec.
void RvPersistentServerPoolManager::Stat::Print(std::ofstream& file, int period) const {
  file << "total created = " << created << " (" << static_cast<double>(created) / period << " num/sec)\n";
  file << "max rea=" << max_ready << " est=" << max_established << " don=" << max_donor << " act=" << max_in_use
       << "\n";
}

RvPersistentServerPoolManager::RvPersistentServerPoolManager(RvIpcFactory const& factory)
    : RvPersistentPoolManager(factory), m_short_of_resources(false) {
  // Server threads wait for requests, which the maintainer announces through kEvConnectionReady,
  // so a connection given back is not announced.
  m_name = "(Server)";
  m_announce_released = false;
}

RvPersistentServerPoolManager::~RvPersistentServerPoolManager() {
  // The maintainer is stopped first so the loop no longer polls or moves connections while the
  // pools are being closed.
  StopMaintainerIfRunning();
  // Closes the base pools and then the ready pool; the base destructor runs after this one.
  RvPersistentServerPoolManager::_DeletePools();
}

void RvPersistentServerPoolManager::_CreateDonorPool(std::list<std::string>::const_iterator first,
                                                     std::list<std::string>::const_iterator last) {
  // Each address is handled on its own: a failure is logged and the loop goes on, so the donor
  // pool may end with fewer listeners than addresses.
  for (; first != last; ++first) {
    std::string const& address = *first;
    boost::shared_ptr<RvIPC> listener;
    try {
      listener = m_factory.CreateIPC(address, std::string());
      if (!listener) {
        RVIPC_LOG(Level::WARN, "can`t create a listening connection at ", address);
        continue;
      }
      listener->SetServerRole(true);
      listener->Create();
      listener->Listen(m_listen_backlog);
      // Only a listener for which Create and Listen both succeeded enters the donor pool; one that
      // throws is closed instead.
      boost::lock_guard<boost::mutex> lock(m_donor_mutex);
      m_donor.push_back(listener);
    } catch (std::exception const& e) {
      RVIPC_LOG(Level::ERROR, "can`t create a listening connection at ", address, ": ", e.what());
      if (listener) Closer()(listener);
    }
  }
}

bool RvPersistentServerPoolManager::_CreatePools(bool partial, bool /*on_open*/) {
  std::list<std::string> const addresses = GetAddresses();
  _CreateDonorPool(addresses.begin(), addresses.end());
  std::size_t const listening = static_cast<std::size_t>(_SizeBasePool());
  // The count covers the whole donor pool. With partial set, one listener is enough; otherwise
  // every address must listen, so 3 addresses with 2 listeners return false.
  return partial ? listening > 0 : listening >= addresses.size();
}

void RvPersistentServerPoolManager::_AddAddresses(std::list<std::string>& added) {
  // Listeners for the new addresses exist before the base class processes the added list.
  _CreateDonorPool(added.begin(), added.end());
  RvPersistentPoolManager::_AddAddresses(added);
}

boost::shared_ptr<RvIPC> RvPersistentServerPoolManager::GetReady(RvDeadline const& deadline) {
  boost::unique_lock<boost::mutex> lock(m_ready_mutex);
  // The check repeats because another thread may empty the ready pool between a wake-up and
  // retaking the lock.
  while (m_ready.empty()) {
    // A finite deadline that passed while this thread looked again would read as no limit.
    if (!deadline.IsInfinite() && deadline <= base::RvTime()) {
      throw base::RvTimedOut("PSP-Manager::GetReady", deadline);
    }
    // _WaitReady must be called with no pool lock held; it throws on timeout, recall or
    // cancellation, which ends the loop.
    lock.unlock();
    _WaitReady(deadline.AsTimeout());
    lock.lock();
  }
  boost::shared_ptr<RvIPC> connection = m_ready.front();
  if (!connection) throw RvException("PSP-Manager::GetReady - cannot detaches a connection from r-pool");
  m_ready.pop_front();
  // The connection now counts as in use, which _AddDonorPool adds to the held total until the
  // connection is given back or closed.
  m_in_use.AddRef(0);
  return connection;
}

bool RvPersistentServerPoolManager::Sleep(RvDeadline const& /*deadline*/) {
  boost::unique_lock<boost::mutex> lock(m_ready_mutex);
  // m_ready_mutex is the mutex callers wait on here, and Sleep_ keeps it while it counts this
  // thread in and out of the sleepers.
  return Sleep_(base::kDeadlineInfinite, lock);
}

bool RvPersistentServerPoolManager::Cancel(unsigned long thread_id) { return _Cancel(thread_id); }

void RvPersistentServerPoolManager::_DeleteInactiveConnections(std::list<std::string>& removed) {
  {
    // The donor and established pools are locked one after the other, never together; the ready
    // pool is not scanned.
    boost::lock_guard<boost::mutex> lock(m_donor_mutex);
    _DeleteFromPool(m_donor, removed, true);
  }
  boost::lock_guard<boost::mutex> lock(m_established_mutex);
  _DeleteFromPool(m_established, removed, true);
}

void RvPersistentServerPoolManager::_DeletePools() {
  RvPersistentPoolManager::_DeletePools();
  boost::lock_guard<boost::mutex> lock(m_ready_mutex);
  // The ready pool is closed under its own lock after the base pools, never while holding theirs.
  for (boost::shared_ptr<RvIPC>& connection : m_ready) Closer()(connection);
  m_ready.clear();
}

int RvPersistentServerPoolManager::_SizeBasePool() {
  boost::lock_guard<boost::mutex> lock(m_donor_mutex);
  return static_cast<int>(m_donor.size());
}

bool RvPersistentServerPoolManager::IsNeedRecall() { return false; }

bool RvPersistentServerPoolManager::RemoveClose_(boost::shared_ptr<RvIPC>& connection) {
  // A null pointer counts as closed and is removed as well.
  if (connection && connection->IsConnected()) return false;
  // An idle connection holds no in-use count: the close must not give one back.
  _CloseConnection(connection, false);
  // Only a real connection is counted in the statistics.
  if (m_settings.IsStat() && connection) {
    boost::lock_guard<boost::mutex> lock(m_stat_mutex);
    ++m_stat.closed;
  }
  return true;
}

bool RvPersistentServerPoolManager::AcceptPaused_() const {
  // The pause ends by itself once m_accept_again passes, while the flag stays set until an accept
  // succeeds.
  return m_short_of_resources && base::RvTime() < m_accept_again;
}

void RvPersistentServerPoolManager::CorrectEstablishedTimeout_(base::RvTimeout& timeout) {
  base::RvTime const now;
  // With a 1000 ms poll timeout and 150 ms of pause left, the timeout becomes 150 ms, so the
  // listeners are polled again as soon as the pause ends.
  if (!m_short_of_resources || !(now < m_accept_again)) return;
  base::RvTimeout const left = m_accept_again - now;
  if (left < timeout) timeout = left;
}

bool RvPersistentServerPoolManager::_AddDonorPool(RvEventList& list) {
  // A listener with a peer waiting would be ready at once: the pause would be a spin.
  if (AcceptPaused_()) return false;
  unsigned const maximum = GetMaxIpc();
  // A maximum of 0 means no limit.
  if (maximum != 0) {
    std::size_t held = 0;
    {
      boost::lock_guard<boost::mutex> lock(m_ready_mutex);
      held += m_ready.size();
    }
    {
      boost::lock_guard<boost::mutex> lock(m_established_mutex);
      held += m_established.size();
    }
    // Ready, established and in-use connections are summed, each read under its own lock, so the
    // total is a snapshot: with a maximum of 10, 2 ready, 5 established and 3 in use leave the
    // listeners out.
    held += m_in_use.Value();
    // New peers wait in the backlog until a held connection goes.
    if (held >= maximum) return false;
  }
  boost::lock_guard<boost::mutex> lock(m_donor_mutex);
  AddEvents(m_donor.begin(), m_donor.end(), POLLIN | POLLHUP, list, 0);
  return true;
}

void RvPersistentServerPoolManager::_ProcessDonorPool(event const& record) {
  boost::shared_ptr<RvIPC> listener = record.connection;
  // A broken listener leaves the donor pool, so its address accepts nothing more from this pool.
  if (record.revents & kPollBroken) {
    RVIPC_LOG(Level::WARN, listener->AsString(), " has been closed (poll revent=0x",
              Hex(static_cast<unsigned short>(record.revents)), ")");
    boost::lock_guard<boost::mutex> lock(m_donor_mutex);
    m_donor.remove(listener);
    return;
  }
  if (!(record.revents & POLLIN)) return;
  RVIPC_LOG(Level::INFO, "a new connection is ready to be established by ", listener->AsString());
  boost::shared_ptr<RvIPC> connection;
  try {
    // A cancellation is only logged: connection stays null and the function returns below.
    connection = RvPoolUtility::CreateServerConnection(this, listener);
  } catch (base::RvThreadCanceled const&) {
    RVIPC_LOG(Level::DEBUG, "catch stop thread..");
  } catch (base::RvSystemError const& e) {
    // Other system errors return without starting a pause.
    if (!detail::IsResourceError(e.ErrorCode())) {
      RVIPC_LOG(Level::ERROR, "can`t establishes new connection - ", e.what(), " by ", listener->AsString());
      return;
    }
    // The peer stays in the backlog; once descriptors or memory come free it is accepted.
    if (!m_short_of_resources) {
      RVIPC_LOG(Level::ERROR, "can`t establishes new connection - ", e.what(), " by ", listener->AsString(),
                "; accepting again after a pause");
    }
    m_short_of_resources = true;
    // Accepting resumes once this time passes, in time set by CorrectEstablishedTimeout_.
    m_accept_again = base::RvTime(kAcceptPause);
    return;
  } catch (std::exception const& e) {
    RVIPC_LOG(Level::ERROR, "can`t establishes new connection - ", e.what(), " by ", listener->AsString());
  }
  if (!connection) return;
  // A successful accept ends the spell.
  if (m_short_of_resources) {
    m_short_of_resources = false;
    RVIPC_LOG(Level::INFO, "accepting new connections again by ", listener->AsString());
  }
  if (m_settings.IsStat()) {
    boost::lock_guard<boost::mutex> lock(m_server_stat_mutex);
    ++m_server_stat.created;
  }
  // A new connection first waits in the established pool for its peer's first request.
  boost::lock_guard<boost::mutex> lock(m_established_mutex);
  m_established.push_back(connection);
  RVIPC_LOG(Level::INFO, connection->AsString(), " is placed into the e-pool");
}

void RvPersistentServerPoolManager::_ProcessEstablishedPool(event const& record) {
  boost::shared_ptr<RvIPC> connection = record.connection;
  {
    boost::lock_guard<boost::mutex> lock(m_established_mutex);
    Pool::iterator const found = std::find(m_established.begin(), m_established.end(), connection);
    // The connection was removed meanwhile, for example by _MaintainPools or
    // _DeleteInactiveConnections, so the event is stale.
    if (found == m_established.end()) return;
    m_established.erase(found);
  }
  if (record.revents & kPollBroken) {
    if (record.revents & POLLNVAL) {
      RVIPC_LOG(Level::DEBUG, connection->AsString(), " is already closed");
    } else {
      RVIPC_LOG(Level::INFO, connection->AsString(), " is closed or broken");
    }
    // Passing false: a connection taken from a pool holds no in-use count to give back.
    _CloseConnection(connection, false);
    return;
  }
  if (!(record.revents & POLLIN)) {
    // Nothing a server thread could serve: keep watching it.
    boost::lock_guard<boost::mutex> lock(m_established_mutex);
    m_established.push_back(connection);
    return;
  }
  // While the pool is suspended no new request is handed out.
  Pause();
  // A readable connection whose probe shows the peer closed is closed instead of being handed to a
  // server thread.
  if (connection && detail::ProbeIdle(connection->GetFileHandle()) == detail::kIdleClosed) {
    RVIPC_LOG(Level::INFO, "ServProcessEstablishedPool: POLLIN and recv return <= 0");
    _CloseConnection(connection, false);
    return;
  }
  std::size_t size = 0;
  {
    // The connection enters the ready pool only after it has left the established pool, so the two
    // mutexes are never held together.
    boost::lock_guard<boost::mutex> lock(m_ready_mutex);
    m_ready.push_back(connection);
    size = m_ready.size();
    RVIPC_LOG(Level::INFO, connection->AsString(), " is placed into r-pool; size=", size);
  }
  // The event is set after the lock is dropped, so woken threads can take m_ready_mutex at once.
  m_event.Set(kEvConnectionReady);
}

void RvPersistentServerPoolManager::_MaintainPools() {
  std::size_t r = 0;
  std::size_t e = 0;
  {
    boost::lock_guard<boost::mutex> lock(m_ready_mutex);
    for (Pool::iterator it = m_ready.begin(); it != m_ready.end();) {
      it = RemoveClose_(*it) ? m_ready.erase(it) : std::next(it);
    }
    r = m_ready.size();
  }
  {
    boost::lock_guard<boost::mutex> lock(m_established_mutex);
    for (Pool::iterator it = m_established.begin(); it != m_established.end();) {
      it = RemoveClose_(*it) ? m_established.erase(it) : std::next(it);
    }
    e = m_established.size();
  }
  // The donor count, the log line and the high-water marks are skipped when neither debug logging
  // nor statistics are on.
  if (!GetIpcLog()->isDebugEnabled() && !m_settings.IsStat()) return;
  std::size_t d = 0;
  {
    boost::lock_guard<boost::mutex> lock(m_donor_mutex);
    d = m_donor.size();
  }
  unsigned const a = m_in_use.Value();
  RVIPC_LOG(Level::DEBUG, "has started for (d=", d, ", e=", e, ", r=", r, ", a=", a, ", min=", GetMinIpc(),
            ") connections ...");
  if (m_settings.IsStat()) {
    boost::lock_guard<boost::mutex> lock(m_server_stat_mutex);
    // High-water marks for the current period; DumpStat resets them.
    m_server_stat.max_ready = std::max<std::uint32_t>(m_server_stat.max_ready, static_cast<std::uint32_t>(r));
    m_server_stat.max_donor = std::max<std::uint32_t>(m_server_stat.max_donor, static_cast<std::uint32_t>(d));
    m_server_stat.max_established =
        std::max<std::uint32_t>(m_server_stat.max_established, static_cast<std::uint32_t>(e));
    m_server_stat.max_in_use = std::max<std::uint32_t>(m_server_stat.max_in_use, a);
  }
}

// The base class prints first; the server figures are then printed and zeroed under their own
// mutex, so the next period starts from zero.
void RvPersistentServerPoolManager::DumpStat(std::ofstream& file, int period) {
  RvPersistentPoolManager::DumpStat(file, period);
  boost::lock_guard<boost::mutex> lock(m_server_stat_mutex);
  m_server_stat.Print(file, period);
  m_server_stat = Stat();
}

}  // namespace ipc
}  // namespace ravlo
