/*
 * Declares the session's lifecycle states as a polymorphic hierarchy, plus the table that holds
 * one instance of each. The states are Initial, Opened, Closed, Suspended and Terminal. Each state
 * overrides only the operations that mean something in it, and the base class supplies defaults.
 * The defaults are: transitions that do nothing, Cancel returning false, connection acquire and
 * release that throw, and notification registration forwarded to the pool. Every operation takes
 * the session as an argument, so a single state object can serve many sessions.
 */
#pragma once
#include <boost/shared_ptr.hpp>

#include <list>
#include <string>

namespace ravlo {
namespace base {
class RvDeadline;
}

namespace ipc {

class ConnSettings;
class RvIfConnectionHandler;
class RvIfPoolManager;
class RvIPC;
class RvSession;

// One lifecycle state of a session: decides what each session operation does with the
// session's pool manager and which state follows. The states hold no data, so one object of
// each, kept in RvSessionStateTable, serves every session; each operation runs on a private
// Clone() of the session's current state. Any thread may call; no lock is held while the pool
// works, and the state pointer changes only through the session's _SwitchState.
class RvSessionState {
public:
  RvSessionState() {}
  // Copying is disabled; a new state object comes only from Clone.
  RvSessionState(RvSessionState const&) = delete;
  RvSessionState& operator=(RvSessionState const&) = delete;
  virtual ~RvSessionState();

  // Returns a new heap object of the same concrete state, owned by the caller.
  virtual RvSessionState* Clone() const = 0;
  // In every state, the single-address form does exactly what the list form does with a
  // one-element list.
  virtual void Open(RvSession const* session, std::string const& address, ConnSettings const& settings) const;
  virtual void Open(RvSession const* session, std::list<std::string> const& addresses,
                    ConnSettings const& settings) const;
  virtual void Close(RvSession const* session) const;
  virtual void Suspend(RvSession const* session) const;
  virtual void Resume(RvSession const* session) const;
  virtual void Terminate(RvSession const* session) const;
  // Returns the pool's answer in Opened and Suspended; false in the other live states.
  virtual bool Cancel(RvSession const* session, unsigned long thread_id) const;
  // The outcome depends on the state. Opened returns a pool connection. Initial throws
  // RvException. Closed throws RvSessionClosed. Suspended waits, then throws RvNeedRecall or
  // RvException. Terminal throws RvSessionDestroyed.
  virtual boost::shared_ptr<RvIPC> AquireConnection(RvSession const* session, base::RvDeadline const& deadline) const;
  // Opened and Suspended return the connection to the pool, Closed closes it, and Initial and
  // Terminal throw.
  virtual void ReleaseConnection(RvSession const* session, boost::shared_ptr<RvIPC> connection) const;
  virtual void RegisterNotify(RvSession const* session, RvIfConnectionHandler const* handler) const;
  // Used in the base class's exception texts to name the state that refused a connection request.
  virtual std::string StateName() const;

  // The Initial state of the process-wide table.
  static RvSessionState const* InitialState();

protected:
  // These three helpers are the states' only access to the session's pool pointer and current
  // state.
  static RvIfPoolManager* Pool(RvSession const* session);
  static void DeletePool(RvSession const* session);
  static void SwitchTo(RvSession const* session, RvSessionState const* state);
};

// Overrides only Open and Terminate. Everything else uses the base defaults, so connection
// requests throw until the session is opened.
class RvInitialSessionState : public RvSessionState {
public:
  RvSessionState* Clone() const override;
  void Open(RvSession const* session, std::string const& address, ConnSettings const& settings) const override;
  void Open(RvSession const* session, std::list<std::string> const& addresses,
            ConnSettings const& settings) const override;
  void Terminate(RvSession const* session) const override;
  std::string StateName() const override;
};

// The only state in which the pool hands out connections; it is also the source of every
// transition except Resume.
class RvOpenedSessionState : public RvSessionState {
public:
  RvSessionState* Clone() const override;
  void Open(RvSession const* session, std::string const& address, ConnSettings const& settings) const override;
  void Open(RvSession const* session, std::list<std::string> const& addresses,
            ConnSettings const& settings) const override;
  void Close(RvSession const* session) const override;
  void Suspend(RvSession const* session) const override;
  void Terminate(RvSession const* session) const override;
  bool Cancel(RvSession const* session, unsigned long thread_id) const override;
  boost::shared_ptr<RvIPC> AquireConnection(RvSession const* session, base::RvDeadline const& deadline) const override;
  void ReleaseConnection(RvSession const* session, boost::shared_ptr<RvIPC> connection) const override;
  std::string StateName() const override;
};

// Refuses new connections but closes returned ones; Open and Terminate reuse Initial's code.
class RvClosedSessionState : public RvSessionState {
public:
  RvSessionState* Clone() const override;
  void Open(RvSession const* session, std::string const& address, ConnSettings const& settings) const override;
  void Open(RvSession const* session, std::list<std::string> const& addresses,
            ConnSettings const& settings) const override;
  void Terminate(RvSession const* session) const override;
  boost::shared_ptr<RvIPC> AquireConnection(RvSession const* session, base::RvDeadline const& deadline) const override;
  void ReleaseConnection(RvSession const* session, boost::shared_ptr<RvIPC> connection) const override;
  std::string StateName() const override;
};

// Keeps the pool suspended but alive. Open, Close and Terminate delegate to Opened, and only
// Resume switches back to Opened.
class RvSuspendedSessionState : public RvSessionState {
public:
  RvSessionState* Clone() const override;
  void Open(RvSession const* session, std::string const& address, ConnSettings const& settings) const override;
  void Open(RvSession const* session, std::list<std::string> const& addresses,
            ConnSettings const& settings) const override;
  void Close(RvSession const* session) const override;
  void Resume(RvSession const* session) const override;
  void Terminate(RvSession const* session) const override;
  bool Cancel(RvSession const* session, unsigned long thread_id) const override;
  boost::shared_ptr<RvIPC> AquireConnection(RvSession const* session, base::RvDeadline const& deadline) const override;
  void ReleaseConnection(RvSession const* session, boost::shared_ptr<RvIPC> connection) const override;
  std::string StateName() const override;
};

// Final: every operation but Clone and StateName throws RvSessionDestroyed.
class RvTerminalSessionState : public RvSessionState {
public:
  RvSessionState* Clone() const override;
  void Open(RvSession const* session, std::string const& address, ConnSettings const& settings) const override;
  void Open(RvSession const* session, std::list<std::string> const& addresses,
            ConnSettings const& settings) const override;
  void Close(RvSession const* session) const override;
  void Suspend(RvSession const* session) const override;
  void Resume(RvSession const* session) const override;
  void Terminate(RvSession const* session) const override;
  bool Cancel(RvSession const* session, unsigned long thread_id) const override;
  boost::shared_ptr<RvIPC> AquireConnection(RvSession const* session, base::RvDeadline const& deadline) const override;
  void ReleaseConnection(RvSession const* session, boost::shared_ptr<RvIPC> connection) const override;
  void RegisterNotify(RvSession const* session, RvIfConnectionHandler const* handler) const override;
  std::string StateName() const override;
};

// The one object of each state, made when the library is loaded and never freed; reached
// through RvSingleton<RvSessionStateTable>.
class RvSessionStateTable {
public:
  RvSessionStateTable();
  ~RvSessionStateTable();
  RvSessionStateTable(RvSessionStateTable const&) = delete;
  RvSessionStateTable& operator=(RvSessionStateTable const&) = delete;

  // Hands out shared const pointers; callers must neither delete nor modify them.
  RvSessionState const* Initial() const { return m_initial; }
  RvSessionState const* Opened() const { return m_opened; }
  RvSessionState const* Closed() const { return m_closed; }
  RvSessionState const* Suspended() const { return m_suspended; }
  RvSessionState const* Terminal() const { return m_terminal; }

private:
  // Owned by the table; created in the constructor and deleted in the destructor.
  RvSessionState* m_initial;
  RvSessionState* m_opened;
  RvSessionState* m_closed;
  RvSessionState* m_suspended;
  RvSessionState* m_terminal;
};

}  // namespace ipc
}  // namespace ravlo
