#pragma once
#include <boost/shared_ptr.hpp>

#include <list>
#include <string>
#include <vector>

namespace ravlo {
namespace base {
class RvDeadline;
class RvTimedOut;
class RvTimeout;
}  // namespace base

namespace ipc {

class ConnSettings;
class RvIPC;
class RvProtocol;
class RvServerProtocol;

// A session: runs request/response exchanges (protocols) over pooled connections. Failures
// are exceptions; Execute's false means the exchange reported a protocol failure.
class RvIfSession {
public:
  RvIfSession() {}
  RvIfSession(RvIfSession const&) = delete;
  RvIfSession& operator=(RvIfSession const&) = delete;
  virtual ~RvIfSession();

  virtual bool Open(std::string const& address, ConnSettings const& settings) = 0;
  // `resolved` may be null; otherwise it receives the expanded address list.
  virtual bool Open(std::list<std::string> const& addresses, ConnSettings const& settings,
                    std::vector<std::string>* resolved) = 0;
  virtual bool Pause() = 0;
  virtual bool Resume() = 0;
  virtual bool Close() = 0;
  virtual bool Execute(RvProtocol* protocol, base::RvDeadline const& deadline) = 0;
  virtual void DumpStat(std::string const& path) = 0;
  // Gives back a connection held outside Execute.
  virtual void _Release(boost::shared_ptr<RvIPC> connection) = 0;

  // Supplied by the client and server sessions.
  virtual bool _Execute(RvProtocol* protocol, boost::shared_ptr<RvIPC> connection,
                        base::RvDeadline const& deadline) = 0;
  virtual void _CheckProtoCondition(RvProtocol* protocol) = 0;
  virtual base::RvTimeout const& GetExecuteTimeout_() const = 0;
  virtual base::RvTimeout GetConnectTimeout() const = 0;
  // Ends Execute by throwing what a timeout while waiting for a connection becomes.
  virtual void ProcessTimeoutEvent(base::RvTimedOut& timeout) const = 0;
};

class RvIfClientSession : public virtual RvIfSession {
public:
  ~RvIfClientSession() override;
};

class RvIfServerSession : public virtual RvIfSession {
public:
  ~RvIfServerSession() override;

  virtual bool Register(RvServerProtocol* protocol) = 0;
  virtual bool Deregister(RvServerProtocol* protocol) = 0;
  // Wakes the thread with that id out of its wait for a connection.
  virtual bool Stop(unsigned long thread_id) = 0;
};

}  // namespace ipc
}  // namespace ravlo

namespace Connection {

// Something that can be paused and resumed.
class BlockingConnection {
public:
  BlockingConnection() {}
  BlockingConnection(BlockingConnection const&) = delete;
  BlockingConnection& operator=(BlockingConnection const&) = delete;
  virtual ~BlockingConnection();

  virtual void Block(int) = 0;
  virtual void Unblock() = 0;
  virtual bool InitConnections(std::vector<std::string> const& addresses);
};

}  // namespace Connection
