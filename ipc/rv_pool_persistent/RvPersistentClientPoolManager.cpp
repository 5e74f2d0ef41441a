/*
 * Runs the client side of a persistent pool. Callers take idle connections from the established
 * pool; when none is there, they raise the target by one, wake the maintain thread and wait in
 * slices of a second. Each maintain pass compares the target with m_total and makes or deletes
 * connections. A new connection goes to the established pool when it connects at once, otherwise
 * to the donor pool until a poll shows it writable. Connections closed by the peer, or holding
 * stray bytes, are closed and counted out of m_total, so the next pass replaces them; idle extras
 * past their end time are closed while the target falls back toward the minimum.
 */
#include "ipc/rv_pool_persistent/RvPersistentClientPoolManager.h"

#include "base/RvDeadline.h"
#include "base/RvException.h"
#include "base/RvTime.h"
#include "base/RvTimeout.h"
#include "ipc/RvIPC.h"
#include "ipc/RvPoolEvents.h"
#include "ipc/RvPoolUtility.h"
#include "ipc/detail/idle_probe.h"
#include "ipc/detail/log_text.h"

#include <boost/chrono/duration.hpp>
#include <boost/thread/thread.hpp>

#include <algorithm>
#include <exception>

namespace ravlo {
namespace ipc {

using base::RvDeadline;
using base::RvException;
using base::RvTime;
using base::RvTimeout;
using detail::Hex;
using log4cxx::Level;

namespace {

short const kPollBroken = POLLERR | POLLHUP | POLLNVAL;

// After a broken connection the maintainer pauses, so a peer that drops every connection
// at once is not hammered with reconnects.
void PauseAfterBreak() { boost::this_thread::sleep_for(boost::chrono::milliseconds(500)); }

}  // namespace

// Rates divide by the period in seconds. "avg number" is the mean of m_total taken right after
// each creation: creations that see totals 1, 2 and 3 give 2, and it is 0 when nothing was
// created.
void RvPersistentClientPoolManager::Stat::Print(std::ofstream& file, int period) const {
  double const seconds = period;
  file << "total created = " << created << " (" << created / seconds << " num/sec)\n";
  file << "created on request = " << on_request << " (" << on_request / seconds << " num/sec)\n";
  file << "closed by timeout = " << by_timeout << " (" << by_timeout / seconds << " num/sec)\n";
  file << "avg number = " << (created ? static_cast<double>(total_sum) / created : 0.0) << "\n";
  file << "max cre = " << max_total << " est=" << max_established << " don=" << max_donor << " act=" << max_in_use
       << "\n";
}

RvPersistentClientPoolManager::RvPersistentClientPoolManager(RvIpcFactory const& factory)
    : RvPersistentPoolManager(factory), m_total(0), m_curr_target(0) {
  m_name = "(Client)";
}

// The maintain thread is stopped before the base destructor runs, so the loop cannot use this
// class's members after they are gone.
RvPersistentClientPoolManager::~RvPersistentClientPoolManager() { StopMaintainerIfRunning(); }

unsigned RvPersistentClientPoolManager::GetTotal() {
  boost::lock_guard<boost::mutex> lock(m_total_mutex);
  return m_total;
}

unsigned RvPersistentClientPoolManager::GetCurrTarget() {
  boost::lock_guard<boost::mutex> lock(m_target_mutex);
  return m_curr_target;
}

void RvPersistentClientPoolManager::SetCurrTarget(unsigned target) {
  boost::lock_guard<boost::mutex> lock(m_target_mutex);
  m_curr_target = target;
}

bool RvPersistentClientPoolManager::Open(std::list<std::string> const& addresses, ConnSettings const& settings,
                                         bool partial) {
  // A new minimum resets the target to it; with the minimum unchanged, the target keeps what
  // callers and idle closes made of it.
  if (settings.GetMin() != GetConnSettings().GetMin()) SetCurrTarget(settings.GetMin());
  return RvPersistentPoolManager::Open(addresses, settings, partial);
}

bool RvPersistentClientPoolManager::Reopen(std::list<std::string> const& addresses, ConnSettings const& settings,
                                           bool partial) {
  if (settings.GetMin() != GetConnSettings().GetMin()) SetCurrTarget(settings.GetMin());
  return RvPersistentPoolManager::Reopen(addresses, settings, partial);
}

bool RvPersistentClientPoolManager::_CreatePools(bool partial, bool on_open) {
  // Only the minimum is made here, on the calling thread; growth comes later from the maintain
  // thread. partial lets the open go on after failures, and on_open turns the first failure into
  // success.
  return _CreateDonorPool(GetMinIpc(), partial, on_open);
}

boost::shared_ptr<RvIPC> RvPersistentClientPoolManager::GetReady(RvDeadline const& deadline) {
  // The established mutex is held for the whole search, except while waiting or closing, so two
  // callers never take the same front entry.
  boost::unique_lock<boost::mutex> lock(m_established_mutex);
  for (;;) {
    while (m_established.empty()) {
      {
        boost::lock_guard<boost::mutex> totalLock(m_total_mutex);
        boost::lock_guard<boost::mutex> targetLock(m_target_mutex);
        unsigned const maximum = GetConnSettings().GetMax();
        // A creation still pending (target above total) is not asked for twice.
        bool const grow = m_curr_target == m_total && (maximum == 0 || m_curr_target < maximum);
        // Example: total 3, target 3, maximum 4 makes the target 4 and the maintainer connects
        // once; a second caller then sees target 4 above total 3 and only waits. A maximum of 0
        // means no upper bound.
        if (grow) {
          RVIPC_LOG(Level::INFO, "RvPersistentClientPoolManager: request for new connection (", m_total, "/",
                    m_curr_target, "/", maximum, ")");
          ++m_curr_target;
          _WakeUpMaintainer();
          if (m_settings.IsStat()) {
            boost::lock_guard<boost::mutex> statLock(m_client_stat_mutex);
            ++m_client_stat.on_request;
          }
        }
      }
      // The lock is released while waiting so the maintainer and Release can add to the pool; any
      // exception the wait lets through leaves GetReady here.
      lock.unlock();
      WaitSlice(deadline);
      lock.lock();
    }
    boost::shared_ptr<RvIPC> connection = m_established.front();
    // An empty entry at the front is taken as a broken pool, not skipped.
    if (!connection) throw RvException("PCP-Manager::GetReady - cannot detaches a connection from r-pool");
    m_established.pop_front();
    // The probe sorts the socket into nothing pending, unread bytes, or closed by the peer; only
    // the first case is handed out.
    detail::IdleProbe const probe = detail::ProbeIdle(connection->GetFileHandle());
    if (probe == detail::kIdleNothing) {
      // m_in_use counts the connection until Release gives the count back, and HandOut_ lets the
      // maintainer watch it for a peer close while the caller uses it.
      m_in_use.AddRef(0);
      HandOut_(connection);
      return connection;
    }
    // The maintainer may not have looked at this connection since its last exchange: bytes
    // left on it would be read as the answer to this request, and one the peer has closed
    // would fail it. It is replaced, and this caller looks at the pool again.
    RVIPC_LOG(Level::WARN, connection->AsString(),
              probe == detail::kIdleData ? " holds unread bytes" : " was closed by the peer", ", replacing it");
    lock.unlock();
    // False leaves the in-use count alone, as this connection was never counted. m_total drops, so
    // the woken maintainer sees the target above the total and connects a replacement.
    _CloseConnection(connection, false);
    _WakeUpMaintainer();
    lock.lock();
  }
}

// Example: with 3.5 s left, a one-second wait runs and its timeout is swallowed, and GetReady
// checks the pool and may ask for a connection again. Once a second or less is left, that wait's
// RvTimedOut reaches the caller.
void RvPersistentClientPoolManager::WaitSlice(RvDeadline const& deadline) {
  // One second at a time, so a caller that lost a new connection to another caller looks at
  // the pool again and can ask for one more, instead of waiting out its whole deadline.
  RvTimeout const second(1, RvTimeout::SECONDS);
  // Without a deadline a caller waits one slice and then times out, so a pool that cannot
  // connect never holds it for ever.
  if (deadline.IsInfinite()) {
    _WaitReady(base::kTimeoutInfinite);
    return;
  }
  if (deadline <= RvTime()) throw base::RvTimedOut("PCP-Manager::GetReady", deadline);
  RvTimeout const left = deadline.AsTimeout();
  if (left <= second) {
    _WaitReady(left);
    return;
  }
  try {
    _WaitReady(second);
  } catch (base::RvTimedOut const&) {}
}

bool RvPersistentClientPoolManager::Sleep(RvDeadline const& deadline) {
  boost::unique_lock<boost::mutex> lock(m_established_mutex);
  return Sleep_(deadline, lock);
}

bool RvPersistentClientPoolManager::Cancel(unsigned long thread_id) { return _Cancel(thread_id); }

// Sets the target as given, without the checks GetReady applies. An unchanged value returns
// without waking the maintainer; otherwise the next pass makes or deletes connections to match.
void RvPersistentClientPoolManager::CorrectConnectionsNum(unsigned count) {
  {
    boost::lock_guard<boost::mutex> lock(m_target_mutex);
    if (count == m_curr_target) return;
    RVIPC_LOG(Level::INFO, "CorrectConnectionsNum - number of connection changed from ", m_curr_target, " to ", count);
    m_curr_target = count;
  }
  _WakeUpMaintainer();
}

void RvPersistentClientPoolManager::_CloseConnection(boost::shared_ptr<RvIPC> connection, bool counted) {
  if (!connection) return;
  {
    boost::lock_guard<boost::mutex> lock(m_total_mutex);
    // The count floors at zero, so a close the count never saw cannot wrap it.
    if (m_total != 0) --m_total;
    RVIPC_LOG(Level::DEBUG, "RvPersistentClientPoolManager: dec total connection = ", m_total);
  }
  RvSessionPoolManager::_CloseConnection(connection, counted);
}

// Each pool is searched under its own mutex, donor first, never both at once.
void RvPersistentClientPoolManager::_DeleteInactiveConnections(std::list<std::string>& removed) {
  {
    boost::lock_guard<boost::mutex> lock(m_donor_mutex);
    _DeleteFromPool(m_donor, removed, false);
  }
  boost::lock_guard<boost::mutex> lock(m_established_mutex);
  _DeleteFromPool(m_established, removed, false);
}

// Example: total 5 with 2 established and 1 donor connection leaves a total of 2, the two handed
// out. Empty entries hold no connection and are not counted.
void RvPersistentClientPoolManager::_DeletePools() {
  // The pooled connections are closed directly; they leave the count with them, so a pool
  // opened again connects anew. Connections handed out stay counted until they come back.
  unsigned pooled = 0;
  {
    boost::lock_guard<boost::mutex> lock(m_established_mutex);
    pooled += static_cast<unsigned>(std::count_if(m_established.begin(), m_established.end(),
                                                  [](boost::shared_ptr<RvIPC> const& c) { return bool(c); }));
  }
  {
    boost::lock_guard<boost::mutex> lock(m_donor_mutex);
    pooled += static_cast<unsigned>(
        std::count_if(m_donor.begin(), m_donor.end(), [](boost::shared_ptr<RvIPC> const& c) { return bool(c); }));
  }
  RvPersistentPoolManager::_DeletePools();
  boost::lock_guard<boost::mutex> lock(m_total_mutex);
  m_total -= std::min(pooled, m_total);
}

int RvPersistentClientPoolManager::_SizeBasePool() { return static_cast<int>(GetTotal()); }

// True makes _WaitReady wake the maintainer and wait in one-second slices, since this pool
// connects on demand.
bool RvPersistentClientPoolManager::IsNeedRecall() { return true; }

bool RvPersistentClientPoolManager::_CreateDonorPool(unsigned count, bool bAtLeastOne, bool bOkIfNoConnections) {
  if (count == 0) return true;
  RVIPC_LOG(Level::INFO, "should creates ", count, " new connections (bAtLeastOne=", bAtLeastOne ? 1 : 0,
            " bOkIfNoConnections=", bOkIfNoConnections ? 1 : 0, ")");
  unsigned failures = 0;
  for (unsigned i = 0; i < count; ++i) {
    boost::shared_ptr<RvIPC> connection;
    try {
      connection = RvPoolUtility::CreateClientConnection(this, true);
    } catch (base::RvThreadCanceled const&) {
      throw;  // the pool is stopping: the maintain thread ends
    } catch (std::exception const& e) {
      if (bOkIfNoConnections) {
        RVIPC_LOG(Level::DEBUG, "CreateDonorPool:", e.what(), ": can stop on first error");
        return true;
      }
      ++failures;
      // Example with count 3 and bAtLeastOne: two failures and then a success return true with one
      // connection, and three failures return false. Without bAtLeastOne, the first failure
      // returns false and skips the remaining attempts.
      if (!bAtLeastOne || failures == count) {
        RVIPC_LOG(Level::WARN, "CreateDonorPool:", e.what());
        return false;
      }
      RVIPC_LOG(Level::DEBUG, "RvPersistentClientPoolManager::_CreateDonorPool: create connection error: ", e.what());
      continue;
    }
    // An empty result stops the call at once; connections made before it stay filed.
    if (!connection) return false;
    {
      boost::lock_guard<boost::mutex> lock(m_total_mutex);
      // The connection is counted before it is filed, so m_total includes it while it waits in the
      // donor pool.
      ++m_total;
      // Example: with a minimum of 2, the third connection sees total 3 and is not marked, so it
      // may later be closed for idleness.
      bool const withinMinimum = m_total <= GetMinIpc();
      RVIPC_LOG(Level::DEBUG, "RvPersistentClientPoolManager: inc total connection = ", m_total, " (",
                withinMinimum ? 1 : 0, ")");
      // The connections that make up the minimum stay open however long they are idle.
      if (withinMinimum) connection->MarkNontouch();
      if (m_settings.IsStat()) {
        boost::lock_guard<boost::mutex> statLock(m_client_stat_mutex);
        ++m_client_stat.created;
        m_client_stat.total_sum += m_total;
        m_client_stat.max_total = std::max(m_client_stat.max_total, m_total);
      }
    }
    // A connection already connected goes straight to the ready pool and posts kEvConnectionReady.
    // A pending connect waits in the donor pool until the maintainer's poll reports it writable.
    if (connection->IsConnected()) {
      boost::lock_guard<boost::mutex> lock(m_established_mutex);
      m_established.push_back(connection);
      m_event.Set(kEvConnectionReady);
      RVIPC_LOG(Level::DEBUG, "CreatePool: ", connection->AsString(), " is placed into the r-pool");
    } else {
      boost::lock_guard<boost::mutex> lock(m_donor_mutex);
      m_donor.push_back(connection);
      RVIPC_LOG(Level::DEBUG, "CreatePool: ", connection->AsString(), " is placed into the b-pool");
    }
  }
  return true;
}

void RvPersistentClientPoolManager::_MaintainPools() {
  // Pool sizes are sampled only for debug logging or statistics; the snapshot takes both pool
  // mutexes, established first.
  if (GetIpcLog()->isDebugEnabled() || m_settings.IsStat()) {
    unsigned d = 0;
    unsigned e = 0;
    {
      boost::lock_guard<boost::mutex> establishedLock(m_established_mutex);
      boost::lock_guard<boost::mutex> donorLock(m_donor_mutex);
      d = static_cast<unsigned>(m_donor.size());
      e = static_cast<unsigned>(m_established.size());
    }
    unsigned const a = m_in_use.Value();
    RVIPC_LOG(Level::DEBUG, "has started for (d=", d, ", e=", e, ", a=", a, ", curr=", GetCurrTarget(),
              ", total=", GetTotal(), ") connections ...");
    if (m_settings.IsStat()) {
      boost::lock_guard<boost::mutex> lock(m_client_stat_mutex);
      m_client_stat.max_established = std::max(m_client_stat.max_established, e);
      m_client_stat.max_donor = std::max(m_client_stat.max_donor, d);
      m_client_stat.max_in_use = std::max(m_client_stat.max_in_use, a);
    }
  }
  // Example: target 5 and total 3 make 2 new connections; target 2 and total 4 delete 2 inactive
  // ones. Creation here goes on past failures and never treats the first failure as success.
  long const diff = static_cast<long>(GetCurrTarget()) - static_cast<long>(GetTotal());
  if (diff > 0) {
    _CreateDonorPool(static_cast<unsigned>(diff), true, false);
  } else if (diff < 0) {
    _DeleteInactiveConnections(static_cast<unsigned>(-diff));
  }
}

bool RvPersistentClientPoolManager::_AddDonorPool(RvEventList& list) {
  boost::lock_guard<boost::mutex> lock(m_donor_mutex);
  if (m_donor.empty()) return false;
  // Donors go after the established and handed-out entries, so positions from n onward in Maintain
  // are theirs. POLLOUT marks a finished connect and POLLHUP a refused one.
  AddEvents(m_donor.begin(), m_donor.end(), POLLOUT | POLLHUP, list, 0);
  return true;
}

void RvPersistentClientPoolManager::_ProcessDonorPool(event const& record) {
  boost::shared_ptr<RvIPC> connection = record.connection;
  if (record.revents & POLLOUT) {
    // The donor mutex is let go before the established one is taken, so the two are never nested
    // here.
    connection->SetConnected(true);
    {
      boost::lock_guard<boost::mutex> lock(m_donor_mutex);
      m_donor.remove(connection);
    }
    {
      boost::lock_guard<boost::mutex> lock(m_established_mutex);
      m_established.push_back(connection);
      m_event.Set(kEvConnectionReady);
    }
    RVIPC_LOG(Level::DEBUG, connection->AsString(), " is placed into the r-pool");
  } else if (record.revents & kPollBroken) {
    RVIPC_LOG(Level::WARN, connection->AsString(),
              " has been broken/closed on server side befor connect (poll revent=0x",
              Hex(static_cast<unsigned short>(record.revents)), ") make pause...");
    // The pause runs on the maintain thread before the close, so no other pool work happens for
    // half a second.
    PauseAfterBreak();
    {
      boost::lock_guard<boost::mutex> lock(m_donor_mutex);
      m_donor.remove(connection);
    }
    // Closing lowers m_total, so the next pass reconnects while the target stays the same.
    _CloseConnection(connection, false);
  }
}

void RvPersistentClientPoolManager::_ProcessEstablishedPool(event const& record) {
  boost::shared_ptr<RvIPC> connection = record.connection;
  {
    boost::lock_guard<boost::mutex> lock(m_established_mutex);
    // Handed-out entries sit among the positions below n in Maintain, so their POLLRDHUP lands
    // here too and is not found in the established pool.
    Pool::iterator const found = std::find(m_established.begin(), m_established.end(), connection);
    if (found == m_established.end()) {
      // A thread took it meanwhile; if it is still handed out, its peer closed it.
      MarkHandedOutReady_(connection.get());
      return;
    }
    std::string const events = Hex(static_cast<unsigned short>(record.revents));
    if (record.revents & kPollBroken) {
      RVIPC_LOG(Level::WARN, connection->AsString(), " has been broken/closed on server side (poll revent=0x", events,
                ") make pause...");
    } else if ((record.revents & POLLIN) && connection) {
      switch (detail::ProbeIdle(connection->GetFileHandle())) {
        // Readable with nothing to read: the connection stays pooled and no pause follows.
        case detail::kIdleNothing: return;
        case detail::kIdleClosed:
          RVIPC_LOG(Level::DEBUG, "ProcessEstablishedPool: POLLIN and recv return <= 0");
          RVIPC_LOG(Level::WARN, connection->AsString(), " is probably broken (event=0x", events, ") make pause...");
          break;
        case detail::kIdleData:
          // The peer sends nothing unasked; bytes left here would be read as the answer to
          // the next request on this connection.
          RVIPC_LOG(Level::WARN, connection->AsString(), " got unexpected data while idle (event=0x", events,
                    ") closing it...");
          break;
      }
    }
    // A break, a peer close and stray data all end here. The entry leaves the pool under its
    // mutex, and the close and pause run after the mutex is released.
    m_established.erase(found);
  }
  _CloseConnection(connection, false);
  PauseAfterBreak();
}

void RvPersistentClientPoolManager::CloseByTimeout(boost::shared_ptr<RvIPC>& entry) {
  RVIPC_LOG(Level::INFO, "Remove by timeout ", entry->AsString());
  boost::shared_ptr<RvIPC> closing;
  // Swapping empties the caller's entry in place, so CloseExpired can drop every emptied entry
  // after its loop without disturbing the iteration.
  closing.swap(entry);
  // The connection is idle, not handed out: closing it must not give back an in-use count
  // that some executing thread still holds.
  _CloseConnection(closing, false);
  m_event.Set(kEvConnectionClosed);
  if (m_settings.IsStat()) {
    {
      boost::lock_guard<boost::mutex> lock(m_stat_mutex);
      ++m_stat.closed;
    }
    boost::lock_guard<boost::mutex> lock(m_client_stat_mutex);
    ++m_client_stat.by_timeout;
  }
  SendCtl(kCtlConnectionClosed);
  boost::lock_guard<boost::mutex> lock(m_target_mutex);
  // The target falls by one but never below the minimum: minimum 2 with target 4 gives 3, and
  // minimum 2 with target 2 stays 2.
  if (GetMinIpc() < m_curr_target) --m_curr_target;
}

bool RvPersistentClientPoolManager::CloseExpired() {
  RvTime const now;
  bool closed = false;
  for (boost::shared_ptr<RvIPC>& entry : m_established) {
    if (!entry || entry->IsNontouch()) continue;
    if (entry->GetEndUsing() <= now) {
      CloseByTimeout(entry);
      closed = true;
    }
  }
  if (closed) m_established.remove(boost::shared_ptr<RvIPC>());
  return closed;
}

// Called from Maintain with m_established_mutex held. It shrinks the poll timeout to the nearest
// idle end: an infinite timeout with ends in 3 s and 7 s becomes 3 s.
void RvPersistentClientPoolManager::CorrectEstablishedTimeout_(RvTimeout& timeout) {
  if (m_established.empty()) return;
  CloseExpired();
  for (boost::shared_ptr<RvIPC> const& entry : m_established) {
    if (!entry || entry->IsNontouch()) continue;
    // A moment passed since the sweep above reads as infinite: poll without waiting then.
    RvTimeout const left =
        entry->GetEndUsing() <= RvTime() ? RvTimeout(0, RvTimeout::MILLISECONDS) : entry->GetEndUsing().AsTimeout();
    if (left < timeout) timeout = left;
  }
  RVIPC_LOG(Level::DEBUG, "RvPersistentClientPoolManager: set timeout to ", timeout.AsString());
}

// Runs when the maintainer's poll timed out, which CorrectEstablishedTimeout_ arranged for the
// nearest idle end.
void RvPersistentClientPoolManager::CheckTimeout_() {
  boost::lock_guard<boost::mutex> lock(m_established_mutex);
  CloseExpired();
}

void RvPersistentClientPoolManager::DumpStat(std::ofstream& file, int period) {
  RvPersistentPoolManager::DumpStat(file, period);
  {
    boost::lock_guard<boost::mutex> lock(m_client_stat_mutex);
    m_client_stat.Print(file, period);
    // Client counters restart after each dump, so each report covers one period; "current" is the
    // live total and is not reset.
    m_client_stat = Stat();
  }
  file << "current = " << GetTotal() << "\n";
}

}  // namespace ipc
}  // namespace ravlo
