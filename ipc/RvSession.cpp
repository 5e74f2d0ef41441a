#include "ipc/RvSession.h"

#include "base/RvDeadline.h"
#include "base/RvException.h"
#include "base/RvTimeout.h"
#include "ipc/ConnSettings.h"
#include "ipc/RvIPC.h"
#include "ipc/RvIfPoolManager.h"
#include "ipc/RvIpcAddress.h"
#include "ipc/RvIpcFactory.h"
#include "ipc/RvSessionExceptions.h"
#include "ipc/RvSessionState.h"
#include "ipc/RvSingleton.h"
#include "ipc/detail/log_text.h"

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/algorithm/string/trim.hpp>
#include <boost/thread/locks.hpp>

#include <cerrno>
#include <exception>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <typeinfo>

#include <sys/socket.h>

namespace ravlo {
namespace ipc {

using base::RvDeadline;
using base::RvException;
using base::RvNeedRecall;
using base::RvParameterError;
using base::RvSessionDestroyed;
using base::RvThreadCanceled;
using base::RvTimedOut;
using base::RvTimeout;
using log4cxx::Level;

namespace {

typedef std::unique_ptr<RvSessionState> StateCopy;

// Expands a "pid:<path>" entry: the file's first line is the server's process id (not read),
// every further line one of its addresses, "host:port" or a socket path. False when the entry
// is no pid-file entry; otherwise true, also when the file could not be read (that is logged).
bool ParsePidFile(std::vector<std::string>& list, std::string const& entry) {
  std::string::size_type const colon = entry.find(':');
  if (colon == std::string::npos) return false;
  if (boost::algorithm::to_lower_copy(boost::algorithm::trim_copy(entry.substr(0, colon))) != "pid") return false;
  std::string const path = entry.substr(colon + 1);
  RVIPC_LOG(Level::DEBUG, "ParsePidFile: parse pid file '", path, "'...");
  try {
    std::ifstream file(path.c_str());
    if (!file) throw std::domain_error("can not open file for reading:" + detail::ErrorText(errno));
    std::string line;
    if (!std::getline(file, line)) throw std::domain_error("can not find pid number");
    bool added = false;
    while (std::getline(file, line)) {
      std::string::size_type const last = line.rfind(':');
      std::string const address =
          last == std::string::npos ? "local:" + line : "inet:" + line.substr(last + 1) + "@" + line.substr(0, last);
      list.push_back(address);
      added = true;
      RVIPC_LOG(Level::DEBUG, "ParsePidFile: add address '", address, "' from pid file");
    }
    if (added) {
      RVIPC_LOG(Level::DEBUG, "ParsePidFile: success parse pid file");
    } else {
      RVIPC_LOG(Level::WARN, "Can not find any address in pid file '", path, "'");
    }
  } catch (std::exception const& e) {
    RVIPC_LOG(Level::ERROR, "Error during load and parse pid file '", path, "':", e.what());
  }
  return true;
}

// Releases one count of the in-flight counter on every way out of Execute.
class InFlight {
public:
  explicit InFlight(base::RvRefCounter& counter) : counter_(counter) { counter_.AddRef(0); }
  ~InFlight() { counter_.Release(); }
  InFlight(InFlight const&) = delete;
  InFlight& operator=(InFlight const&) = delete;

private:
  base::RvRefCounter& counter_;
};

// How long Close and destruction let exchanges in flight finish on their own.
RvTimeout const kExchangeGrace(5, RvTimeout::SECONDS);

}  // namespace

// Lists a connection as in flight for the exchange's life. One handed out after the session
// began to shut down is shut down at once, so the exchange fails instead of blocking.
class RvSession::InUse {
public:
  InUse(RvSession& session, boost::shared_ptr<RvIPC> const& connection) : session_(session) {
    boost::lock_guard<boost::mutex> lock(session_.m_in_flight_mutex);
    session_.m_in_flight.push_front(connection);
    entry_ = session_.m_in_flight.begin();
    if (session_.m_shutting_down) ::shutdown(connection->GetFileHandle(), SHUT_RDWR);
  }
  ~InUse() {
    boost::lock_guard<boost::mutex> lock(session_.m_in_flight_mutex);
    session_.m_in_flight.erase(entry_);
  }
  InUse(InUse const&) = delete;
  InUse& operator=(InUse const&) = delete;

private:
  RvSession& session_;
  std::list<boost::shared_ptr<RvIPC>>::iterator entry_;
};

RvSession::RvSession(RvIfPoolManager* pool)
    : m_pool(pool),
      m_state(RvSessionState::InitialState()),
      m_refusing(false),
      m_shut_down(false),
      m_shutting_down(false) {
  if (!pool) {
    RVIPC_LOG(Level::ERROR, "Session::ctor - a null pointer to a pool manager");
    throw RvParameterError("Session::ctor", "PoolManager");
  }
}

RvSession::~RvSession() { _Shutdown(); }

void RvSession::_Shutdown() {
  if (m_shut_down) return;
  m_shut_down = true;
  try {
    try {
      StateCopy(_GetStateCopy())->Close(this);
    } catch (std::exception const& e) {
      RVIPC_LOG(Level::ERROR, "Session::dtor - ", e.what());
    }
    WakeWaiters();
    // Going on while exchanges run would pull the pool manager and this object from under them.
    WaitForExchanges("Session::dtor - ");
    StateCopy(_GetStateCopy())->Terminate(this);
  } catch (std::exception const& e) {
    RVIPC_LOG(Level::ERROR, "Session::dtor - ", e.what());
  } catch (...) {
    RVIPC_LOG(Level::ERROR, "Session::dtor - unknown exception");
  }
  if (m_pool) {
    // Terminate failed: the manager is still ours.
    delete m_pool;
    m_pool = nullptr;
  }
}

void RvSession::WaitForExchanges(char const* who) {
  if (m_counter.TimedWait(RvDeadline(kExchangeGrace), 0, true)) return;
  RVIPC_LOG(Level::WARN, who, m_counter.Value(), " exchange(s) still in flight after ", kExchangeGrace.AsString(),
            ", shutting their connections down");
  ShutDownInFlight();
  m_counter.Wait(0, true);
}

void RvSession::ShutDownInFlight() {
  boost::lock_guard<boost::mutex> lock(m_in_flight_mutex);
  m_shutting_down = true;
  for (boost::shared_ptr<RvIPC> const& connection : m_in_flight) {
    ::shutdown(connection->GetFileHandle(), SHUT_RDWR);
  }
}

void RvSession::WakeWaiters() {
  try {
    if (m_pool) m_pool->WakeUpAll();
  } catch (std::exception const& e) {
    RVIPC_LOG(Level::ERROR, "Session::WakeUp - ", e.what());
  }
}

void RvSession::Block(int) { Pause(); }

void RvSession::Unblock() { Resume(); }

bool RvSession::Open(std::string const& address, ConnSettings const& settings) {
  return Open(std::list<std::string>(1, address), settings, nullptr);
}

bool RvSession::Open(std::list<std::string> const& addresses, ConnSettings const& settings,
                     std::vector<std::string>* resolved) {
  std::vector<std::string> expanded;
  RvIpcFactory const* const factory = patterns::RvSingleton<RvIpcFactory>::instance();
  for (std::string const& entry : addresses) {
    if (ParsePidFile(expanded, entry)) continue;
    boost::shared_ptr<RvIpcAddress> const address = factory->CreateAddress(entry);
    if (!address) {
      RVIPC_LOG(Level::ERROR, "can`t create incorrect address: ", entry);
      throw RvParameterError("Session::Open", "address", entry);
    }
    expanded.push_back(address->GetSpec());
  }
  if (m_refusing.exchange(false)) m_counter.Reset();
  {
    boost::lock_guard<boost::mutex> lock(m_in_flight_mutex);
    m_shutting_down = false;
  }
  StateCopy(_GetStateCopy())->Open(this, std::list<std::string>(expanded.begin(), expanded.end()), settings);
  if (resolved) *resolved = expanded;
  return true;
}

bool RvSession::Close() {
  StateCopy(_GetStateCopy())->Close(this);
  // Callers already waiting inside the pool look at the state again and leave, so that the
  // wait below cannot hang on a caller whose own deadline is infinite.
  WakeWaiters();
  WaitForExchanges("Session::Close - ");
  m_refusing = true;
  return true;
}

bool RvSession::Pause() {
  StateCopy(_GetStateCopy())->Suspend(this);
  return true;
}

bool RvSession::Resume() {
  StateCopy(_GetStateCopy())->Resume(this);
  return true;
}

bool RvSession::Execute(RvProtocol* protocol, int seconds) {
  return Execute(protocol, RvDeadline(RvTimeout(seconds, RvTimeout::SECONDS)));
}

bool RvSession::Execute(RvProtocol* protocol, RvDeadline const& deadline) {
  InFlight const in_flight(m_counter);
  _CheckProtoCondition(protocol);

  // The copy turns a deadline that has already passed into no limit. It is made once: a
  // deadline that runs out while the caller waits for a connection still holds for the
  // exchange, which a second copy would run without a limit. Assignment keeps the moment.
  RvDeadline const call_deadline(deadline);
  RvDeadline connect_deadline;
  connect_deadline = call_deadline;
  RvTimeout const connect_timeout = GetConnectTimeout();
  if (!connect_timeout.IsInfinite()) {
    RvDeadline const limit(connect_timeout);
    if (limit < connect_deadline) connect_deadline = limit;
  }

  boost::shared_ptr<RvIPC> connection;
  try {
    for (;;) {
      StateCopy const state(_GetStateCopy());
      try {
        connection = state->AquireConnection(this, connect_deadline);
      } catch (RvNeedRecall const&) {
        RVIPC_LOG(Level::DEBUG, "Session::Execute - a state has been changed, call again");
        continue;
      } catch (RvTimedOut const&) {
        throw;
      } catch (std::exception const& e) {
        // A pool closed under a caller that was just past its wait for a place fails it in ways
        // of its own (no address left, say); the caller gets what the new state answers.
        if (!StateChangedFrom(*state)) throw;
        RVIPC_LOG(Level::DEBUG, "Session::Execute - a state has been changed (", e.what(), "), call again");
        continue;
      }
      if (StateChangedFrom(*state)) {
        // Such a caller may also have got a connection, or none; the new state decides
        // whether it may have one.
        if (connection) m_pool->CloseConnection(connection);
        connection.reset();
        RVIPC_LOG(Level::DEBUG, "Session::Execute - a state has been changed, call again");
        continue;
      }
      break;
    }
    if (!connection) throw RvException("Session::Execute - the pool gave no connection");
  } catch (RvTimedOut& e) {
    ProcessTimeoutEvent(e);
    throw;
  } catch (RvThreadCanceled const& e) {
    RVIPC_LOG(Level::DEBUG, "Session::Execute - ", e.what());
    throw;
  } catch (std::exception const& e) {
    RVIPC_LOG(Level::ERROR, "error for address(es) [", m_pool->GetAddressesAsString(), "]: ", e.what());
    throw;
  }

  try {
    RvTimeout const execute_timeout = GetExecuteTimeout_();
    RvDeadline exchange_deadline(execute_timeout);
    if (execute_timeout.IsInfinite()) exchange_deadline = call_deadline;
    bool result;
    {
      InUse const in_use(*this, connection);
      result = _Execute(protocol, connection, exchange_deadline);
    }
    if (result) {
      StateCopy(_GetStateCopy())->ReleaseConnection(this, connection);
    } else {
      m_pool->CloseConnection(connection);
    }
    return result;
  } catch (RvSessionDestroyed const& e) {
    RVIPC_LOG(Level::WARN, "Session::Execute (session destroyed)- ", e.what());
    throw;
  } catch (RvThreadCanceled const& e) {
    RVIPC_LOG(Level::DEBUG, "Session::Execute - ", e.what());
    StateCopy(_GetStateCopy())->ReleaseConnection(this, connection);
    throw;
  } catch (std::exception const& e) {
    RVIPC_LOG(Level::ERROR, "error for address(es) [", m_pool->GetAddressesAsString(), "]: ", e.what());
    m_pool->CloseConnection(connection);
    throw;
  }
}

void RvSession::DumpStat(std::string const& path) { m_pool->DumpStat(path); }

RvSessionState* RvSession::_GetStateCopy() const {
  boost::lock_guard<boost::mutex> lock(m_state_mutex);
  return m_state->Clone();
}

bool RvSession::StateChangedFrom(RvSessionState const& copy) const {
  boost::lock_guard<boost::mutex> lock(m_state_mutex);
  return typeid(*m_state) != typeid(copy);
}

void RvSession::_SwitchState(RvSessionState const* state) const {
  boost::lock_guard<boost::mutex> lock(m_state_mutex);
  m_state = state;
}

void RvSession::_Release(boost::shared_ptr<RvIPC> connection) {
  StateCopy(_GetStateCopy())->ReleaseConnection(this, connection);
  m_counter.Release();
}

}  // namespace ipc
}  // namespace ravlo
