/*
 * Runs the maintain thread shared by persistent pools, and the waiting done by their callers. Each
 * Maintain pass first lets the derived pool adjust its connections. It then polls, in order, the
 * control pipe at position 0, the idle established connections, the handed-out ones not yet seen
 * closed, and the donor pool, and passes every ready position to the derived _Process hooks.
 * Callers wake the loop with SendCtl and wait for pool events in _WaitReady or Sleep_; both also
 * serve the handshake by which _Cancel ends another thread's wait. m_watched and m_poll_until,
 * rewritten under m_established_mutex each pass, let Release skip waking a loop that already
 * watches the connection it returns.
 */
#include "ipc/rv_pool_persistent/RvPersistentPoolManager.h"

#include "base/RvControl.h"
#include "base/RvDeadline.h"
#include "base/RvException.h"
#include "base/RvTimeout.h"
#include "ipc/RvIPC.h"
#include "ipc/RvPoolEvents.h"
#include "ipc/RvSessionExceptions.h"
#include "ipc/detail/log_text.h"

#include <boost/any.hpp>

#include <algorithm>
#include <cassert>
#include <exception>

#include <pthread.h>

namespace ravlo {
namespace ipc {

using base::RvControl;
using base::RvDeadline;
using base::RvException;
using base::RvNeedRecall;
using base::RvThreadCanceled;
using base::RvTimedOut;
using base::RvTimeout;
using detail::Hex;
using log4cxx::Level;

namespace {

// Readable and hang-up: what the loop asks of the control pipe and of idle connections.
short const kPollReadable = POLLIN | POLLHUP;

unsigned long CurrentThreadId() { return static_cast<unsigned long>(::pthread_self()); }

}  // namespace

std::set<unsigned int> const RvPersistentPoolManager::m_sleep_ids{kPoolEventStateChanged, kPoolEventConnectionReady,
                                                                  kPoolEventConnectionClosed, kPoolEventCancelThread};
std::set<unsigned int> const RvPersistentPoolManager::m_cancel_ids{kPoolEventCancelAcknowledged};

void RvPersistentPoolManager::Stat::Print(std::ofstream& file, int period) const {
  file << "closed: " << closed << " (" << static_cast<double>(closed) / period << " num/sec)\n";
}

RvPersistentPoolManager::RvPersistentPoolManager(RvIpcFactory const& factory)
    : RvSessionPoolManager(factory),
      m_cancel_event("PP-Manager::CancelationAcknowledge"),
      m_sleep_num(0),
      m_announce_released(true),
      m_maintainer_state(kNoMaintainer) {}

RvPersistentPoolManager::~RvPersistentPoolManager() {
  StopMaintainerIfRunning();
  RvPersistentPoolManager::_DeletePools();
}

// Does nothing while no maintainer runs, since m_control exists only from RunMaintainer until
// StopMaintainerIfRunning ends.
void RvPersistentPoolManager::SendCtl(unsigned int command) {
  boost::lock_guard<boost::mutex> lock(m_control_mutex);
  if (m_control) m_control->SetCtl(command);
}

bool RvPersistentPoolManager::RunMaintainer() {
  if (m_maintainer) {
    RVIPC_LOG(Level::DEBUG, "PP-Manager::RunMaintainer - the maintainer already runs");
    return true;
  }
  {
    // A manager stopped before may be started again: creation must not see the old stop.
    boost::lock_guard<boost::mutex> lock(m_state_mutex);
    m_stopped = false;
  }
  {
    boost::lock_guard<boost::mutex> lock(m_control_mutex);
    // Each start gets a fresh control pipe, so commands left from a previous run are never read.
    m_control.reset(new RvControl(m_name + " PoolManager::GControl"));
  }
  {
    boost::lock_guard<boost::mutex> lock(m_established_mutex);
    // The old watch list belongs to the previous run's poll, so Release must not rely on it.
    m_watched.clear();
  }
  // The state is set to running before the thread starts, so a loop that ends at once is still
  // seen by MaintainerExit as an unasked end.
  m_maintainer_state = kMaintainerRunning;
  try {
    m_maintainer.reset(new RvMaintainThread(this, m_name));
  } catch (...) {
    m_maintainer_state = kNoMaintainer;
    boost::lock_guard<boost::mutex> lock(m_control_mutex);
    m_control.reset();
    throw;
  }
  return true;
}

bool RvPersistentPoolManager::StopMaintainer() {
  StopMaintainerIfRunning();
  return true;
}

void RvPersistentPoolManager::StopMaintainerIfRunning() {
  if (!m_maintainer) return;
  // Stopping is set first, so MaintainerExit's exchange from running fails and a requested stop is
  // not reported as a death.
  m_maintainer_state = kMaintainerStopping;
  SetStop();
  {
    boost::lock_guard<boost::mutex> lock(m_control_mutex);
    // The control is cleared and then sent kCtlStop, which the loop turns into RvThreadCanceled.
    m_control->Clear();
    m_control->SetCtl(kCtlStop);
  }
  // The loop may still send commands (an idle close), so the control lock is not held here.
  m_maintainer.reset();
  {
    boost::lock_guard<boost::mutex> lock(m_control_mutex);
    m_control.reset();
  }
  m_maintainer_state = kNoMaintainer;
}

// Marks a loop that ends without being asked to, and makes every waiting caller ask again,
// so it finds out at once.
struct MaintainerExit {
  RvPersistentPoolManager* pool;
  ~MaintainerExit() {
    int running = RvPersistentPoolManager::kMaintainerRunning;
    // Only a running loop becomes a died one. _WaitReady then fails each caller at once, and the
    // broadcast makes current waiters ask again.
    if (pool->m_maintainer_state.compare_exchange_strong(running, RvPersistentPoolManager::kMaintainerDied)) {
      RVIPC_LOG(Level::ERROR, "Maintain: ", pool->m_name,
                " maintain thread has ended; requests fail until the pool is reopened");
      pool->m_event.Broadcast(kEvStateChanged);
    }
  }
};

void RvPersistentPoolManager::Maintain() {
  // The guard's destructor runs on every way out of the loop: a return after a control failure,
  // kCtlStop's RvThreadCanceled, or any other exception.
  MaintainerExit const exitGuard{this};
  for (;;) {
    _MaintainPools();
    RvEventList list;
    // Position 0 is the control pipe, which the ready == 0 branch below relies on.
    AddEvent(m_control->ReadHandle(), kPollReadable, list, 0);
    RvTimeout timeout(base::kTimeoutInfinite);
    {
      boost::lock_guard<boost::mutex> lock(m_established_mutex);
      // Idle closes first, so the poll never watches a descriptor closed a moment before.
      CorrectEstablishedTimeout_(timeout);
      AddEvents(m_established.begin(), m_established.end(), kPollReadable, list, 0);
      m_watched.clear();
      // m_watched records exactly the connections this poll covers, for Release to compare
      // against.
      for (boost::shared_ptr<RvIPC> const& connection : m_established) m_watched.push_back(connection.get());
      boost::lock_guard<boost::mutex> handedOutLock(m_handed_out_mutex);
      for (HandedOut const& entry : m_handed_out) {
        // A handed-out connection already reported closed is left out, or every later poll would
        // report it again.
        if (entry.ready) continue;
        // Not readable: the answer to the exchange is the caller's; a close by the peer is
        // reported all the same.
        AddEvents(&entry.connection, &entry.connection + 1, POLLRDHUP, list, 0);
        m_watched.push_back(entry.connection.get());
      }
      // m_poll_until is when this poll gives up; Release compares it with a connection's idle end.
      m_poll_until = base::RvTime(timeout);
    }
    // n counts the control, established and handed-out positions; anything at n or later is a
    // donor.
    std::size_t const n = list.size();
    bool const donor = _AddDonorPool(list);
    std::size_t ready;
    try {
      ready = SelectAllReady(list, timeout);
    } catch (std::exception const& e) {
      RVIPC_LOG(Level::WARN, "Maintain: polling exception - ", e.what());
      continue;
    }
    // -1 means the poll ran out, which happens only with a finite timeout, that is, an idle end to
    // act on.
    if (ready == static_cast<std::size_t>(-1)) {
      assert(!timeout.IsInfinite());
      CheckTimeout_();
      continue;
    }
    if (ready == 0) {
      unsigned int command = 0;
      try {
        // A hang-up on the control pipe counts as a broken control: the loop returns and, unless a
        // stop is under way, MaintainerExit marks the pool dead.
        if (list[0].revents & POLLHUP) throw RvException("Maintain: hung up");
        command = m_control->GetCtl();
      } catch (RvThreadCanceled const&) {
        throw;
      } catch (std::exception const& e) {
        RVIPC_LOG(Level::FATAL, "Maintain: control is broken - ", e.what());
        return;
      } catch (...) {
        RVIPC_LOG(Level::FATAL, "Maintain: control is down");
        return;
      }
      RVIPC_LOG(Level::DEBUG, "Maintain: got control command -> 0x", Hex(command));
      // The other commands only make the loop run another pass, whose _MaintainPools call and new
      // poll list pick up the change.
      switch (command) {
        case kCtlStop: throw RvThreadCanceled("RvPersistentPoolManager::Maintain");
        case kCtlWakeUp:
        case kCtlConnectionReleased:
        case kCtlConnectionClosed: break;
        default: RVIPC_LOG(Level::ERROR, "Maintain: unknown control command -> ", command);
      }
      continue;
    }
    if (ready >= n && !donor) {
      RVIPC_LOG(Level::ERROR, "Maintain: poller return position behind a waitlist");
      continue;
    }
    // Every connection this wait found ready is handled before the next wait, in list order:
    // one wait and one list per request would make the maintainer a queue that all requests
    // of a busy pool pass one at a time. A pending command, on position 0, still comes first.
    for (std::size_t i = ready; i < list.size(); ++i) {
      // Entries without events are skipped. Positions below n go to the established handler, which
      // also covers handed-out entries; positions from n onward go to the donor handler.
      if (list[i].revents == 0) continue;
      if (i < n) {
        _ProcessEstablishedPool(list[i]);
      } else if (donor) {
        _ProcessDonorPool(list[i]);
      }
    }
  }
}

void RvPersistentPoolManager::_WakeUpMaintainer() { SendCtl(kCtlWakeUp); }

void RvPersistentPoolManager::HandOut_(boost::shared_ptr<RvIPC> const& connection) {
  boost::lock_guard<boost::mutex> lock(m_handed_out_mutex);
  // A new entry starts not ready, so the next pass watches it for a peer close.
  m_handed_out.push_back(HandedOut{connection, false});
}

void RvPersistentPoolManager::MarkHandedOutReady_(RvIPC const* connection) {
  boost::lock_guard<boost::mutex> lock(m_handed_out_mutex);
  for (HandedOut& entry : m_handed_out) {
    if (entry.connection.get() == connection) entry.ready = true;
  }
}

void RvPersistentPoolManager::TakeBack_(RvIPC const* connection) {
  boost::lock_guard<boost::mutex> lock(m_handed_out_mutex);
  m_handed_out.remove_if([connection](HandedOut const& entry) { return entry.connection.get() == connection; });
}

bool RvPersistentPoolManager::Resume() {
  bool const result = RvSessionPoolManager::Resume();
  SendCtl(kCtlWakeUp);
  return result;
}

void RvPersistentPoolManager::_AddAddresses(std::list<std::string>& /*added*/) { _WakeUpMaintainer(); }

void RvPersistentPoolManager::IncSleepNum() {
  boost::lock_guard<boost::mutex> lock(m_sleep_mutex);
  ++m_sleep_num;
}

void RvPersistentPoolManager::DecSleepNum() {
  boost::lock_guard<boost::mutex> lock(m_sleep_mutex);
  --m_sleep_num;
  m_sleep_cond.notify_one();
}

void RvPersistentPoolManager::WakeUpAll() {
  boost::unique_lock<boost::mutex> lock(m_sleep_mutex);
  RVIPC_LOG(Level::DEBUG, "WakeUpAll: num of sleeping threads = ", m_sleep_num);
  RvSessionPoolManager::WakeUpAll();
  // Blocks until every thread in Sleep_ has left it; each leaving thread notifies through
  // DecSleepNum.
  while (m_sleep_num != 0) {
    m_sleep_cond.wait(lock);
    RVIPC_LOG(Level::DEBUG, "WakeUpAll: some thread wake up: check it (m_sleep_num=", m_sleep_num, ")");
  }
}

bool RvPersistentPoolManager::Sleep_(RvDeadline const& deadline, boost::unique_lock<boost::mutex>& lock) {
  RVIPC_LOG(Level::DEBUG, "RvPersistentPoolManager::Sleep: ", deadline.AsString());
  // Leave keeps the count right even when the wait throws, which WakeUpAll relies on.
  IncSleepNum();
  struct Leave {
    RvPersistentPoolManager* pool;
    ~Leave() { pool->DecSleepNum(); }
  } const leave{this};
  for (;;) {
    CheckCancelAndExitIfNeed();
    lock.unlock();
    RvPoolEvent const got = m_event.TimedWait(m_sleep_ids, deadline);
    lock.lock();
    // A cancel for another thread only makes this one wait again; one for this thread is caught by
    // CheckCancelAndExitIfNeed at the top of the loop.
    if (got.first == kPoolEventCancelThread) {
      unsigned long const* id = boost::any_cast<unsigned long>(&got.second);
      RVIPC_LOG(Level::DEBUG, "RvPersistentPoolManager::Sleep - got event for a cancelation of ", id ? *id : 0,
                " thread");
      continue;
    }
    RVIPC_LOG(Level::DEBUG, "RvPersistentPoolManager::Sleep(): go out with signal ", got.first);
    return true;
  }
}

void RvPersistentPoolManager::_WaitReady(RvTimeout const& timeout) {
  // Once the loop has died, nothing would make or report connections, so the wait is refused at
  // once.
  if (m_maintainer_state == kMaintainerDied) {
    throw RvException("PP-Manager::GetReady - the pool's maintain thread has ended");
  }
  bool const recall = IsNeedRecall();
  // A pool that waits in slices wakes its maintainer, which makes connections on demand; a
  // server's maintainer has nothing to do for a waiting thread, whose requests come from peers.
  if (recall) _WakeUpMaintainer();
  CheckCancelAndExitIfNeed();
  int slices = 1;
  // Example: a 5 s timeout gives five one-second waits, with the maintainer woken after each
  // timeout, and max keeps at least one wait. Without recall there is a single wait for the whole
  // timeout.
  if (recall) slices = std::max(1, timeout.AsUnit(RvTimeout::SECONDS));
  RVIPC_LOG(Level::DEBUG, "_WaitReady: num=", slices, " is infinite=", timeout.IsInfinite() ? 1 : 0,
            " timeout=", timeout.AsString());
  RvPoolEvent got;
  while (slices-- != 0) {
    RvDeadline const deadline(recall ? RvTimeout(1, RvTimeout::SECONDS) : timeout);
    try {
      got = m_event.TimedWait(deadline);
      break;
    } catch (RvTimedOut const&) {
      RVIPC_LOG(Level::DEBUG, "_WaitReady: timeout with num=", slices);
      if (slices == 0) throw;
      _WakeUpMaintainer();
    }
  }
  switch (got.first) {
    case kPoolEventDestroyed: throw RvThreadCanceled("PP-Manager::GetReady - destroy");
    case kPoolEventStateChanged:
      RVIPC_LOG(Level::DEBUG, "PP-Manager::GetReady - a state is changed, recall is nessessary");
      // RvNeedRecall tells the caller that the pool's state changed during the wait.
      throw RvNeedRecall();
    // A ready or closed connection returns to the caller, which looks at the pool again itself.
    case kPoolEventConnectionReady: RVIPC_LOG(Level::DEBUG, "PP-Manager::GetReady - a new connection is ready"); return;
    case kPoolEventConnectionClosed: RVIPC_LOG(Level::DEBUG, "PP-Manager::GetReady - one connection is closed"); return;
    case kPoolEventCancelThread: {
      unsigned long const* id = boost::any_cast<unsigned long>(&got.second);
      unsigned long const target = id ? *id : 0;
      RVIPC_LOG(Level::DEBUG, "PP-Manager::GetReady - got event for a cancelation of ", target, " thread");
      unsigned long const self = CurrentThreadId();
      if (target != self) return;
      boost::lock_guard<boost::mutex> lock(m_cancel_mutex);
      // The request is withdrawn and acknowledged before the throw, which ends the canceller's
      // wait in _Cancel.
      m_cancel_requests.remove(self);
      m_cancel_event.Set(kEvCancelAcknowledged);
      throw RvThreadCanceled("PP-Manager::GetReady");
    }
    default: throw RvException("PP-Manager::GetReady got unsupported event " + std::to_string(got.first));
  }
}

bool RvPersistentPoolManager::_Cancel(unsigned long thread_id) {
  if (thread_id == 0) return true;
  {
    boost::lock_guard<boost::mutex> lock(m_cancel_mutex);
    m_cancel_requests.push_front(thread_id);
    // The request is listed before the broadcast, so a target between waits finds it in
    // CheckCancelAndExitIfNeed even though it missed the event.
    m_event.Broadcast(RvPoolEvent(kPoolEventCancelThread, boost::any(thread_id)));
  }
  RVIPC_LOG(Level::DEBUG, "request for cancelation of the thread ", thread_id);
  try {
    // Waits up to 3 s for an acknowledgement. On timeout the request stays listed, so the target
    // is still canceled at its next check.
    m_cancel_event.TimedWait(m_cancel_ids, RvDeadline(RvTimeout(3, RvTimeout::SECONDS)));
    return true;
  } catch (RvTimedOut const&) {
    RVIPC_LOG(Level::WARN, "a request for a cancelation of the ", thread_id, " thread is timed out");
    return false;
  }
}

void RvPersistentPoolManager::CheckCancelAndExitIfNeed() {
  unsigned long const self = CurrentThreadId();
  boost::lock_guard<boost::mutex> lock(m_cancel_mutex);
  // Called before each wait: a listed request is removed and acknowledged, then the wait is left
  // with RvThreadCanceled.
  if (std::find(m_cancel_requests.begin(), m_cancel_requests.end(), self) == m_cancel_requests.end()) return;
  RVIPC_LOG(Level::DEBUG, "CheckCancelAndExitIfNeed - find request for my cancel");
  m_cancel_requests.remove(self);
  m_cancel_event.Set(kEvCancelAcknowledged);
  throw RvThreadCanceled("PP-Manager::GetReady");
}

void RvPersistentPoolManager::Release(boost::shared_ptr<RvIPC> connection) {
  if (!connection) return;
  try {
    if (connection->IsConnected()) {
      bool watched = false;
      {
        boost::lock_guard<boost::mutex> lock(m_established_mutex);
        // Released connections join the back of the pool, while GetReady takes from the front.
        m_established.push_back(connection);
        m_in_use.Release();
        // Decided under the lock, because the maintainer rewrites m_watched and m_poll_until under
        // it.
        watched = std::find(m_watched.begin(), m_watched.end(), connection.get()) != m_watched.end();
        // Example for the test below: a poll ending in 5 s and an idle end in 30 s need no
        // command, as the poll returns first. An infinite poll needs one unless the connection is
        // a nontouch one.
        TakeBack_(connection.get());
        // The maintainer must also look at the connection in time to close it for idleness.
        watched = watched && (connection->IsNontouch() ||
                              (!m_poll_until.IsInfinite() && m_poll_until <= connection->GetEndUsing()));
      }
      // Posted once the pool is unlocked: the thread it wakes goes straight for the pool.
      if (m_announce_released) m_event.Set(kEvConnectionReady);
      // A connection that the maintainer's poll watches already (the usual case for a quick
      // exchange on a client pool) needs no pass: one per request would change nothing.
      if (!watched) SendCtl(kCtlConnectionReleased);
      return;
    }
  } catch (std::exception const& e) {
    RVIPC_LOG(Level::ERROR, "can`t release ", connection->AsString(), ": ", e.what());
    // A connection that made it into the pool stays there; only a lost one is closed.
    boost::lock_guard<boost::mutex> lock(m_established_mutex);
    if (std::find(m_established.begin(), m_established.end(), connection) != m_established.end()) return;
  }
  CloseConnection(connection);
}

void RvPersistentPoolManager::CloseConnection(boost::shared_ptr<RvIPC> connection) {
  // Dropped from the handed-out list first, so the maintainer's next pass no longer polls it.
  TakeBack_(connection.get());
  RvSessionPoolManager::CloseConnection(connection);
  try {
    if (m_settings.IsStat() && connection) {
      boost::lock_guard<boost::mutex> lock(m_stat_mutex);
      ++m_stat.closed;
    }
    SendCtl(kCtlConnectionClosed);
  } catch (std::exception const& e) {
    RVIPC_LOG(Level::ERROR, "can`t notify a manager about closing a connection: ", e.what());
  }
}

void RvPersistentPoolManager::_DeleteInactiveConnections(unsigned count) {
  unsigned closed = 0;
  {
    boost::lock_guard<boost::mutex> lock(m_donor_mutex);
    // Donors go first, being not yet usable. Example: count 3 with 1 donor and 5 established
    // deletes the donor and 2 established connections; handed-out ones are never touched.
    closed = std::min<unsigned>(count, static_cast<unsigned>(m_donor.size()));
    _DeleteFromPool(m_donor, closed);
  }
  unsigned const remaining = count - closed;
  if (remaining == 0) return;
  boost::lock_guard<boost::mutex> lock(m_established_mutex);
  _DeleteFromPool(m_established, std::min<unsigned>(remaining, static_cast<unsigned>(m_established.size())));
}

void RvPersistentPoolManager::_DeletePools() {
  {
    boost::lock_guard<boost::mutex> lock(m_established_mutex);
    // Closer is applied to each entry before the list is cleared; the two pools are done one after
    // the other, never under both mutexes.
    for (boost::shared_ptr<RvIPC>& connection : m_established) Closer()(connection);
    m_established.clear();
  }
  boost::lock_guard<boost::mutex> lock(m_donor_mutex);
  for (boost::shared_ptr<RvIPC>& connection : m_donor) Closer()(connection);
  m_donor.clear();
}

void RvPersistentPoolManager::CheckTimeout_() {}
void RvPersistentPoolManager::CorrectEstablishedTimeout_(RvTimeout& /*timeout*/) {}

void RvPersistentPoolManager::DumpStat(std::ofstream& file, int period) {
  boost::lock_guard<boost::mutex> lock(m_stat_mutex);
  m_stat.Print(file, period);
  m_stat = Stat();
}

}  // namespace ipc
}  // namespace ravlo
