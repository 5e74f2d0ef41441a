#pragma once
#include <boost/shared_ptr.hpp>

#include <atomic>
#include <list>
#include <string>

namespace ravlo {
namespace base {
class RvDeadline;
}

namespace ipc {

class ConnSettings;
class RvIPC;

// Told of every connection a pool has just established or accepted, and of every connection
// it is about to close. Implemented by users of the library; called on the creating or
// closing thread.
class RvIfConnectionHandler {
public:
  virtual ~RvIfConnectionHandler();
  // False rejects the connection: the pool closes it and reports an error.
  virtual bool OnNewConnection(boost::shared_ptr<RvIPC> connection) const = 0;
  virtual void OnCloseConnection(boost::shared_ptr<RvIPC> connection) const = 0;
};

// What a session asks of a connection pool: opening it on addresses, handing out a ready
// connection per exchange, taking it back or closing it, suspending and stopping.
class RvIfPoolManager {
public:
  RvIfPoolManager() {}
  RvIfPoolManager(RvIfPoolManager const&) = delete;
  RvIfPoolManager& operator=(RvIfPoolManager const&) = delete;
  virtual ~RvIfPoolManager();

  virtual bool Open(std::list<std::string> const& addresses, ConnSettings const& settings, bool partial) = 0;
  virtual bool Reopen(std::list<std::string> const& addresses, ConnSettings const& settings, bool partial) = 0;
  virtual bool Close() = 0;
  virtual bool Suspend() = 0;
  virtual bool Resume() = 0;
  virtual bool Cancel(unsigned long thread_id) = 0;
  // True when an event of the pool, such as a change of its state, ended the sleep.
  virtual bool Sleep(base::RvDeadline const& deadline) = 0;
  virtual void WakeUpAll() = 0;
  virtual bool RunMaintainer() = 0;
  virtual bool StopMaintainer() = 0;
  virtual std::string GetAddressesAsString() const = 0;
  virtual boost::shared_ptr<RvIPC> GetReady(base::RvDeadline const& deadline) = 0;
  virtual void Release(boost::shared_ptr<RvIPC> connection) = 0;
  virtual void CloseConnection(boost::shared_ptr<RvIPC> connection) = 0;
  virtual void RegisterNotify(RvIfConnectionHandler const* handler) = 0;
  virtual void CorrectConnectionsNum(unsigned count) = 0;
  virtual ConnSettings const& GetConnSettings() const = 0;
  virtual void DumpStat(std::string const& path) = 0;
};

// A pool manager that keeps the registered connection handler (not owned; null for none). The
// handler may be replaced while other threads create connections, hence the atomic pointer.
class RvIfSessionPoolManager : public virtual RvIfPoolManager {
public:
  RvIfSessionPoolManager();
  ~RvIfSessionPoolManager() override;
  // A later call replaces the handler; null unregisters.
  void RegisterNotify(RvIfConnectionHandler const* handler) override;

protected:
  std::atomic<RvIfConnectionHandler const*> m_handler;
};

}  // namespace ipc
}  // namespace ravlo
