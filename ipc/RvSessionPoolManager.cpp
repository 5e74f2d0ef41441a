/*
 * Implements what all pool managers share: the address list under its own lock, the settings and
 * statistics clock, the suspend and stop flags with the condition variable that Pause waits on,
 * and closing connections. Open replaces the list and hands over to the subclass's _CreatePools.
 * Reopen diffs the old and new lists, lets the hooks close connections of removed addresses and
 * add new ones, then rewrites the list in place. Suspend, Resume, Close and SetStop change the
 * flags under m_state_mutex and wake every thread blocked in Pause.
 */
#include "ipc/RvSessionPoolManager.h"

#include "base/RvException.h"
#include "ipc/RvIPC.h"
#include "ipc/RvPoolEvents.h"
#include "ipc/detail/log_text.h"

#include <boost/thread/locks.hpp>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <ostream>
#include <set>
#include <vector>

namespace ravlo {
namespace ipc {

using base::RvThreadCanceled;
using log4cxx::Level;

namespace rvstat {

namespace {
// ctime_r fills at most 26 bytes here, newline included; on failure "?\n" keeps each header line
// ending in a line break.
std::string CTimeText(std::time_t when) {
  char buffer[64];
  if (!ctime_r(&when, buffer)) return "?\n";
  return buffer;
}
}  // namespace

// The period is split by integer division: 90061 seconds give 90061 / 86400 = 1 day, 90061 / 3600
// - 24 = 1 hour, 61 / 60 = 1 minute and 61 % 60 = 1 second, so "1d 1h 1m 1s".
int PrintHeader(std::ostream& out, long start) {
  std::time_t const now = std::time(nullptr);
  int const elapsed = static_cast<int>(now - static_cast<std::time_t>(start));
  int const days = elapsed / 86400;
  out << std::string(70, '=') << '\n';
  out << "start:  " << CTimeText(static_cast<std::time_t>(start));
  out << "curr:   " << CTimeText(now);
  out << "period: " << days << "d " << elapsed / 3600 - 24 * days << "h " << (elapsed % 3600) / 60 << "m "
      << elapsed % 60 << "s\n\n";
  return elapsed;
}

}  // namespace rvstat

// The statistics clock stays at 0 until UpdateSettings first sees statistics switched on.
RvSessionPoolManager::RvSessionPoolManager(RvIpcFactory const& factory)
    : m_factory(factory),
      m_connect_timeout(base::kTimeoutInfinite),
      m_connect_attempts(1),
      m_listen_backlog(0),
      m_accept_timeout(base::kTimeoutInfinite),
      m_event("PoolManager::GMultiEvent"),
      m_suspended(false),
      m_stopped(false),
      m_settings(0),
      m_stat_start(0) {}

RvSessionPoolManager::~RvSessionPoolManager() {}

// Settings go first so that a switch to statistics starts the clock. list::unique drops only
// adjacent duplicates: "a, a, b" becomes "a, b", but "a, b, a" stays.
bool RvSessionPoolManager::Open(std::list<std::string> const& addresses, ConnSettings const& settings, bool partial) {
  UpdateSettings(settings);
  {
    boost::lock_guard<boost::mutex> lock(m_addresses_mutex);
    m_addresses = addresses;
    m_addresses.unique();
  }
  return _CreatePools(partial, true);
}

// The new list minus one match per current address is what gets added; unmatched current addresses
// are removed. Current [a, b] and new [b, c] give added [c] and removed [a]; after the rewrite
// below the list is [b, c], since c does not compare less than b.
bool RvSessionPoolManager::Reopen(std::list<std::string> const& addresses, ConnSettings const& settings,
                                  bool /*partial*/) {
  std::list<std::string> added(addresses);
  added.unique();
  std::list<std::string> removed;
  {
    boost::lock_guard<boost::mutex> lock(m_addresses_mutex);
    if (added == m_addresses) {
      UpdateSettings(settings);
      return true;
    }
    for (std::string const& address : m_addresses) {
      auto const found = std::find(added.begin(), added.end(), address);
      if (found != added.end()) {
        added.erase(found);
      } else {
        removed.push_back(address);
      }
    }
  }
  // The hooks run without the address lock, so a walk of the list is never held up by closing
  // connections.
  UpdateSettings(settings);
  _DeleteInactiveConnections(removed);
  _AddAddresses(added);

  boost::lock_guard<boost::mutex> lock(m_addresses_mutex);
  // Each removed entry takes out one entry of the list, so an address listed twice and kept
  // once keeps its first place.
  for (std::string const& address : removed) {
    auto const found = std::find(m_addresses.rbegin(), m_addresses.rend(), address);
    // std::next on the reverse iterator, then base(), yields a forward iterator to the very
    // element found.
    if (found != m_addresses.rend()) m_addresses.erase(std::next(found).base());
  }
  // The merge step of two ordered lists, although neither list is sorted: kept addresses keep
  // their order and each new one goes before the first kept one that compares greater.
  auto position = m_addresses.begin();
  for (std::string const& address : added) {
    while (position != m_addresses.end() && !(address < *position)) ++position;
    m_addresses.insert(position, address);
  }
  return true;
}

// m_stopped is left as it is; only the suspension is lifted below.
bool RvSessionPoolManager::Close() {
  _DeletePools();
  UpdateSettings(ConnSettings(0));
  {
    boost::lock_guard<boost::mutex> lock(m_addresses_mutex);
    m_addresses.clear();
  }
  // A pool closed while suspended must not keep creators blocked in Pause, nor block every
  // creator once it is opened again.
  boost::lock_guard<boost::mutex> lock(m_state_mutex);
  m_suspended = false;
  m_state_cond.notify_all();
  return true;
}

bool RvSessionPoolManager::Suspend() {
  boost::lock_guard<boost::mutex> lock(m_state_mutex);
  m_suspended = true;
  m_state_cond.notify_all();
  return true;
}

bool RvSessionPoolManager::Resume() {
  boost::lock_guard<boost::mutex> lock(m_state_mutex);
  m_suspended = false;
  m_state_cond.notify_all();
  return true;
}

void RvSessionPoolManager::SetStop() {
  boost::lock_guard<boost::mutex> lock(m_state_mutex);
  m_stopped = true;
  m_state_cond.notify_all();
}

// Returns at once when not suspended, stopped or not. The stop flag is checked before and after
// each wait, so a SetStop while suspended ends the wait with RvThreadCanceled; the loop also
// survives spurious wakeups.
void RvSessionPoolManager::Pause() {
  boost::unique_lock<boost::mutex> lock(m_state_mutex);
  while (m_suspended) {
    if (m_stopped) throw RvThreadCanceled("RvSessionPoolManager::Pause");
    m_state_cond.wait(lock);
    if (m_stopped) throw RvThreadCanceled("RvSessionPoolManager::Pause");
  }
}

void RvSessionPoolManager::UpdateSettings(ConnSettings const& settings) {
  // Assigning the settings to themselves is skipped.
  if (&settings == &m_settings) return;
  // The clock restarts only when statistics go from off to on, not when they stay on.
  if (!m_settings.IsStat() && settings.IsStat()) m_stat_start = std::time(nullptr);
  m_settings = settings;
}

unsigned RvSessionPoolManager::GetMinIpc() const { return m_settings.GetMin(); }

unsigned RvSessionPoolManager::GetMaxIpc() const { return m_settings.GetMax(); }

std::list<std::string> RvSessionPoolManager::GetAddresses() const {
  boost::lock_guard<boost::mutex> lock(m_addresses_mutex);
  return m_addresses;
}

void RvSessionPoolManager::WakeUpAll() {
  RVIPC_LOG(Level::DEBUG, "Pool::Wakeup()");
  m_event.Broadcast(kEvStateChanged);
}

std::string RvSessionPoolManager::GetAddressesAsString() const {
  boost::lock_guard<boost::mutex> lock(m_addresses_mutex);
  std::string text;
  bool first = true;
  for (std::string const& address : m_addresses) {
    // Joined with ", "; an empty list gives an empty string.
    if (!first) text += ", ";
    text += address;
    first = false;
  }
  return text;
}

void RvSessionPoolManager::CloseConnection(boost::shared_ptr<RvIPC> connection) {
  try {
    // Counted, so the place held by the handed-out connection is freed.
    _CloseConnection(connection, true);
  } catch (std::exception const& e) {
    RVIPC_LOG(Level::WARN, "Pool::CloseConnection - error ", e.what());
  }
}

void RvSessionPoolManager::_CloseConnection(boost::shared_ptr<RvIPC> connection, bool counted) {
  // A null connection returns before the guard exists, so it frees no place.
  if (!connection) return;
  RVIPC_LOG(Level::INFO, "Pool::ICloseConnection - ", connection->AsString());
  // A failing handler or close must still free the place, or waiters for a free place would
  // wait for a connection that no longer exists.
  struct PlaceGuard {
    RvSessionPoolManager* pool;
    bool counted;
    ~PlaceGuard() {
      if (!counted) return;
      pool->m_in_use.Release();
      pool->m_event.Set(kEvConnectionClosed);
    }
  } guard{this, counted};
  // The handler, when one is set, sees the connection before it is closed.
  if (RvIfConnectionHandler const* handler = m_handler.load()) handler->OnCloseConnection(connection);
  connection->Close();
  // Drops this call's reference before the guard frees the place and signals kEvConnectionClosed.
  connection.reset();
}

void RvSessionPoolManager::_AddAddresses(std::list<std::string>& /*added*/) {}

namespace {
// Emptied entries leave the pool on every way out, also when a close throws: the pools'
// readers take every entry for a live connection.
struct DropEmptied {
  RvSessionPoolManager::Pool& pool;
  // list::remove with an empty pointer erases every null entry.
  ~DropEmptied() { pool.remove(boost::shared_ptr<RvIPC>()); }
};
}  // namespace

void RvSessionPoolManager::_DeleteFromPool(Pool& pool, std::list<std::string> const& addresses, bool by_local) {
  DropEmptied const drop{pool};
  for (boost::shared_ptr<RvIPC>& entry : pool) {
    if (!entry) continue;
    std::string const& text = by_local ? entry->GetLocalAddressAsString() : entry->GetRemoteAddressAsString();
    if (std::find(addresses.begin(), addresses.end(), text) == addresses.end()) continue;
    boost::shared_ptr<RvIPC> closing;
    // Swapping first leaves the entry null even if the close throws, so DropEmptied still takes it
    // out; closed uncounted, freeing no place.
    closing.swap(entry);
    _CloseConnection(closing, false);
  }
}

void RvSessionPoolManager::_DeleteFromPool(Pool& pool, unsigned count) {
  DropEmptied const drop{pool};
  unsigned done = 0;
  // Null entries count toward `count` too: with [null, c1, c2] and a count of 2, only c1 is
  // closed.
  for (auto entry = pool.begin(); entry != pool.end() && done < count; ++entry, ++done) {
    if (!*entry) continue;
    boost::shared_ptr<RvIPC> closing;
    closing.swap(*entry);
    _CloseConnection(closing, false);
  }
}

// These hooks do nothing here; a concrete manager's overrides act on its own pools.
void RvSessionPoolManager::_DeletePools() {}

void RvSessionPoolManager::_DeleteInactiveConnections(std::list<std::string>& /*removed*/) {}

void RvSessionPoolManager::_DeleteInactiveConnections(unsigned /*count*/) {}

void RvSessionPoolManager::_WakeUpMaintainer() {}

void RvSessionPoolManager::CorrectConnectionsNum(unsigned /*count*/) {}

ConnSettings const& RvSessionPoolManager::GetConnSettings() const { return m_settings; }

void RvSessionPoolManager::DumpStat(std::string const& path) {
  if (!m_settings.IsStat()) return;
  std::ofstream file(path.c_str(), std::ios::out | std::ios::app);
  if (!file) {
    // errno is saved before logging can change it.
    int const error = errno;
    RVIPC_LOG(Level::ERROR, "Error in open file ", path, " for writing: ", detail::ErrorText(error));
    return;
  }
  int period = rvstat::PrintHeader(file, static_cast<long>(m_stat_start));
  // The body never gets a period below one second.
  if (period < 1) period = 1;
  DumpStat(file, period);
  file.flush();
  RVIPC_LOG(Level::INFO, "Success append ipc statistic to ", path, " file");
  // The next record covers the time since this one; a failed open above leaves the clock
  // unchanged.
  m_stat_start = std::time(nullptr);
}

}  // namespace ipc
}  // namespace ravlo
