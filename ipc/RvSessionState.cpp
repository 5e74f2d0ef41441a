/*
 * Runs each session operation through the session's current lifecycle state, which acts on the
 * session's pool manager and then moves the session to the next state through SwitchTo. A new
 * session starts in Initial, where Open starts the pool and its maintainer and moves to Opened.
 * Opened hands out and takes back connections, and it can suspend, close or terminate the session.
 * Closed and Suspended pass most operations to Initial or Opened, so each transition is coded
 * once. Terminal refuses every operation. The state objects all come from one table, created on
 * the first call to States().
 */
#include "ipc/RvSessionState.h"

#include "base/RvException.h"
#include "ipc/RvIfPoolManager.h"
#include "ipc/RvSession.h"
#include "ipc/RvSessionExceptions.h"
#include "ipc/RvSingleton.h"

namespace ravlo {
namespace ipc {

using base::RvException;
using base::RvNeedRecall;
using base::RvSessionClosed;
using base::RvSessionDestroyed;

namespace {

// RvSingleton builds the table on first use under its creation lock and never deletes it, so the
// returned pointer stays valid for the whole process.
RvSessionStateTable const* States() { return patterns::RvSingleton<RvSessionStateTable>::instance(); }

// Makes the table at load time, before any thread can use it.
[[maybe_unused]] RvSessionStateTable const* const g_load_time_states = States();

// Marked noreturn, so Terminal's Cancel and AquireConnection may end on this call without a return
// statement.
[[noreturn]] void Destroyed() { throw RvSessionDestroyed("TerminalSessionState"); }

// Wraps one address in a one-element list, so each single-address Open behaves exactly like the
// list form.
std::list<std::string> OneAddress(std::string const& address) { return std::list<std::string>(1, address); }

}  // namespace

// ---- the base: what every state does unless it says otherwise

RvSessionState::~RvSessionState() {}

// These defaults do nothing. A state that inherits them ignores the call silently; for example,
// Close, Suspend and Resume in Initial, or Suspend in Closed.
void RvSessionState::Open(RvSession const*, std::string const&, ConnSettings const&) const {}
void RvSessionState::Open(RvSession const*, std::list<std::string> const&, ConnSettings const&) const {}
void RvSessionState::Close(RvSession const*) const {}
void RvSessionState::Suspend(RvSession const*) const {}
void RvSessionState::Resume(RvSession const*) const {}
void RvSessionState::Terminate(RvSession const*) const {}
// Default answer when no pool work is done: nothing is reported as cancelled.
bool RvSessionState::Cancel(RvSession const*, unsigned long) const { return false; }

boost::shared_ptr<RvIPC> RvSessionState::AquireConnection(RvSession const*, base::RvDeadline const&) const {
  // Initial inherits this, so asking for a connection before the first Open throws an exception
  // naming "Initial State".
  throw RvException(StateName() + ": A session state doesn't allows to aquire connections");
}

void RvSessionState::ReleaseConnection(RvSession const*, boost::shared_ptr<RvIPC>) const {
  throw RvException(StateName() + ": A session state doesn't allows to release connections");
}

// Inherited by every state except Terminal, so handlers can be registered on the pool even before
// it is opened.
void RvSessionState::RegisterNotify(RvSession const* session, RvIfConnectionHandler const* handler) const {
  Pool(session)->RegisterNotify(handler);
}

std::string RvSessionState::StateName() const { return "Abstract Base State"; }

RvSessionState const* RvSessionState::InitialState() { return States()->Initial(); }

RvIfPoolManager* RvSessionState::Pool(RvSession const* session) { return session->m_pool; }

// Clears the session's pointer before deleting, so the session never holds a pointer to a freed
// manager. The checks `if (Pool(session))` in Terminate rely on this.
void RvSessionState::DeletePool(RvSession const* session) {
  RvIfPoolManager* const pool = session->m_pool;
  session->m_pool = nullptr;
  delete pool;
}

// The only path through which a state changes a session's current state.
void RvSessionState::SwitchTo(RvSession const* session, RvSessionState const* state) { session->_SwitchState(state); }

// ---- Initial

RvSessionState* RvInitialSessionState::Clone() const { return new RvInitialSessionState; }

void RvInitialSessionState::Open(RvSession const* session, std::string const& address,
                                 ConnSettings const& settings) const {
  Open(session, OneAddress(address), settings);
}

void RvInitialSessionState::Open(RvSession const* session, std::list<std::string> const& addresses,
                                 ConnSettings const& settings) const {
  RvIfPoolManager* const pool = Pool(session);
  // The state moves to Opened only after both the pool's Open and RunMaintainer succeed. If either
  // fails, the exception leaves the session in Initial.
  if (!pool->Open(addresses, settings, true) || !pool->RunMaintainer()) {
    throw RvException("SessionState::Open - cannot initialize connections pool");
  }
  SwitchTo(session, States()->Opened());
}

// Switches to Terminal before freeing the pool. The null check lets this also run when the pool is
// already gone. After this, every operation throws RvSessionDestroyed.
void RvInitialSessionState::Terminate(RvSession const* session) const {
  SwitchTo(session, States()->Terminal());
  if (Pool(session)) DeletePool(session);
}

std::string RvInitialSessionState::StateName() const { return "Initial State"; }

// ---- Opened

RvSessionState* RvOpenedSessionState::Clone() const { return new RvOpenedSessionState; }

void RvOpenedSessionState::Open(RvSession const* session, std::string const& address,
                                ConnSettings const& settings) const {
  Open(session, OneAddress(address), settings);
}

void RvOpenedSessionState::Open(RvSession const* session, std::list<std::string> const& addresses,
                                ConnSettings const& settings) const {
  // Reopens the existing pool with the new addresses and settings. The session stays Opened
  // whether this succeeds or throws.
  if (!Pool(session)->Reopen(addresses, settings, true)) {
    throw RvException("OpenedSessionState::Reopen - cannot reinit connections pool");
  }
}

void RvOpenedSessionState::Close(RvSession const* session) const {
  // Switch first: a request that asks for a connection from now on is refused even while the
  // pool is still being stopped.
  SwitchTo(session, States()->Closed());
  // The switch has already happened. If stopping the maintainer or closing the pool fails, the
  // exception leaves the session in Closed, from which Open or Terminate still work.
  RvIfPoolManager* const pool = Pool(session);
  if (!pool->StopMaintainer() || !pool->Close()) {
    throw RvException("SessionState::Close - cannot close connections pool");
  }
}

void RvOpenedSessionState::Suspend(RvSession const* session) const {
  // The pool is suspended before the switch, so a failure throws with the session still Opened.
  if (!Pool(session)->Suspend()) throw RvException("OpenedSessionState::Close - cannot suspend connections pool");
  SwitchTo(session, States()->Suspended());
}

// Reuses Close, then moves to Terminal and frees the pool. If Close throws, the session is left
// Closed with its pool. A second Terminate then goes through Closed to Initial's Terminate, which
// frees the pool.
void RvOpenedSessionState::Terminate(RvSession const* session) const {
  Close(session);
  SwitchTo(session, States()->Terminal());
  if (Pool(session)) DeletePool(session);
}

bool RvOpenedSessionState::Cancel(RvSession const* session, unsigned long thread_id) const {
  return Pool(session)->Cancel(thread_id);
}

boost::shared_ptr<RvIPC> RvOpenedSessionState::AquireConnection(RvSession const* session,
                                                                base::RvDeadline const& deadline) const {
  // The pool decides how long to wait for a ready connection, bounded by the deadline.
  return Pool(session)->GetReady(deadline);
}

void RvOpenedSessionState::ReleaseConnection(RvSession const* session, boost::shared_ptr<RvIPC> connection) const {
  Pool(session)->Release(connection);
}

std::string RvOpenedSessionState::StateName() const { return "Opened State"; }

// ---- Closed

RvSessionState* RvClosedSessionState::Clone() const { return new RvClosedSessionState; }

void RvClosedSessionState::Open(RvSession const* session, std::string const& address,
                                ConnSettings const& settings) const {
  // A closed session is reopened exactly like a fresh one: the same pool object is opened again,
  // its maintainer restarted, and the state set to Opened.
  States()->Initial()->Open(session, address, settings);
}

void RvClosedSessionState::Open(RvSession const* session, std::list<std::string> const& addresses,
                                ConnSettings const& settings) const {
  States()->Initial()->Open(session, addresses, settings);
}

// The pool is already stopped in Closed, so Initial's Terminate only has to switch to Terminal and
// free it.
void RvClosedSessionState::Terminate(RvSession const* session) const { States()->Initial()->Terminate(session); }

boost::shared_ptr<RvIPC> RvClosedSessionState::AquireConnection(RvSession const*, base::RvDeadline const&) const {
  throw RvSessionClosed();
}

void RvClosedSessionState::ReleaseConnection(RvSession const* session, boost::shared_ptr<RvIPC> connection) const {
  // A connection taken before Close and given back afterwards is closed through the pool instead
  // of being returned for reuse.
  Pool(session)->CloseConnection(connection);
}

std::string RvClosedSessionState::StateName() const { return "Closed State"; }

// ---- Suspended

RvSessionState* RvSuspendedSessionState::Clone() const { return new RvSuspendedSessionState; }

void RvSuspendedSessionState::Open(RvSession const* session, std::string const& address,
                                   ConnSettings const& settings) const {
  // Opened's Open does not switch state, so reopening while suspended leaves the session
  // Suspended.
  States()->Opened()->Open(session, address, settings);
}

void RvSuspendedSessionState::Open(RvSession const* session, std::list<std::string> const& addresses,
                                   ConnSettings const& settings) const {
  States()->Opened()->Open(session, addresses, settings);
}

// Opened's Close switches to Closed and stops the pool, so a suspended session closes the same way
// an opened one does.
void RvSuspendedSessionState::Close(RvSession const* session) const { States()->Opened()->Close(session); }

void RvSuspendedSessionState::Resume(RvSession const* session) const {
  // Switch before waking the waiters, so that they already see Opened when they ask again.
  SwitchTo(session, States()->Opened());
  RvIfPoolManager* const pool = Pool(session);
  pool->WakeUpAll();
  // If Resume fails, the session is already Opened and the waiters are already woken, but the
  // exception still reaches the caller.
  if (!pool->Resume()) throw RvException("SuspendedSessionState::Resume error");
}

// Goes through Close, Terminal and pool deletion exactly as from Opened.
void RvSuspendedSessionState::Terminate(RvSession const* session) const { States()->Opened()->Terminate(session); }

bool RvSuspendedSessionState::Cancel(RvSession const* session, unsigned long thread_id) const {
  return Pool(session)->Cancel(thread_id);
}

boost::shared_ptr<RvIPC> RvSuspendedSessionState::AquireConnection(RvSession const* session,
                                                                   base::RvDeadline const& deadline) const {
  // The caller sleeps on the pool until the deadline or a wake-up. A true result throws
  // RvNeedRecall so the caller retries against the new state. For example, after Resume it retries
  // against Opened and gets a connection. A false result is reported as an error.
  if (Pool(session)->Sleep(deadline)) throw RvNeedRecall();
  throw RvException("SuspendedSessionState::AquireConnection - a waiting for a change of a state is failed");
}

void RvSuspendedSessionState::ReleaseConnection(RvSession const* session, boost::shared_ptr<RvIPC> connection) const {
  // Connections taken before Suspend go back to the pool as usual, ready for use after Resume.
  Pool(session)->Release(connection);
}

std::string RvSuspendedSessionState::StateName() const { return "Suspended State"; }

// ---- Terminal

RvSessionState* RvTerminalSessionState::Clone() const { return new RvTerminalSessionState; }
void RvTerminalSessionState::Open(RvSession const*, std::string const&, ConnSettings const&) const { Destroyed(); }
void RvTerminalSessionState::Open(RvSession const*, std::list<std::string> const&, ConnSettings const&) const {
  Destroyed();
}
void RvTerminalSessionState::Close(RvSession const*) const { Destroyed(); }
void RvTerminalSessionState::Suspend(RvSession const*) const { Destroyed(); }
void RvTerminalSessionState::Resume(RvSession const*) const { Destroyed(); }
void RvTerminalSessionState::Terminate(RvSession const*) const { Destroyed(); }
bool RvTerminalSessionState::Cancel(RvSession const*, unsigned long) const { Destroyed(); }
boost::shared_ptr<RvIPC> RvTerminalSessionState::AquireConnection(RvSession const*, base::RvDeadline const&) const {
  Destroyed();
}
void RvTerminalSessionState::ReleaseConnection(RvSession const*, boost::shared_ptr<RvIPC>) const { Destroyed(); }
void RvTerminalSessionState::RegisterNotify(RvSession const*, RvIfConnectionHandler const*) const { Destroyed(); }
std::string RvTerminalSessionState::StateName() const { return "Terminal State"; }

// ---- the table

RvSessionStateTable::RvSessionStateTable()
    : m_initial(new RvInitialSessionState),
      m_opened(new RvOpenedSessionState),
      m_closed(new RvClosedSessionState),
      m_suspended(new RvSuspendedSessionState),
      m_terminal(new RvTerminalSessionState) {}

// Deletes in the reverse order of construction. It runs only if something deletes the table;
// RvSingleton never does.
RvSessionStateTable::~RvSessionStateTable() {
  delete m_terminal;
  delete m_suspended;
  delete m_closed;
  delete m_opened;
  delete m_initial;
}

}  // namespace ipc
}  // namespace ravlo
