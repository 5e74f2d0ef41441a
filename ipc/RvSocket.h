#pragma once
#include "ipc/RvIPC.h"

#include <boost/shared_ptr.hpp>

#include <string>

namespace ravlo {
namespace ipc {

class RvSocketAddress;
namespace detail {
class CallBudget;
}

// A connection over one stream-socket descriptor: connect, listen, accept, send and receive
// buffers, strings and files. The caller's timeout bounds the whole call, however the bytes
// are spread over time. Failures throw; a failed send or receive clears the connected flag.
// The object owns its descriptor and closes it when destroyed.
class RvSocket : public RvIPC {
public:
  RvSocket();
  ~RvSocket() override;

  bool Connect(bool wait, base::RvTimeout const& timeout) override;
  bool Listen(int backlog) override;
  boost::shared_ptr<RvIPC> Accept(int backlog, base::RvTimeout const& timeout) override;
  bool Send(std::string const& data, base::RvTimeout const& timeout) override;
  bool Receive(std::string& data, base::RvTimeout const& timeout) override;
  bool Send(char const* data, int* count, base::RvTimeout const& timeout) override;
  bool Receive(char* buffer, int* count, base::RvTimeout const& timeout) override;
  bool SendFile(char const* path, long offset, long length, base::RvTimeout const& timeout) override;
  bool SendFromFileHandle(int fd, long length, base::RvTimeout const& timeout) override;
  bool Close() override;
  int GetFileHandle() const override;

  virtual boost::shared_ptr<RvSocketAddress> GetSLocalAddress() const;
  virtual boost::shared_ptr<RvSocketAddress> GetSRemoteAddress() const;
  // Replaces the descriptor by a duplicate of fd (the previous one is not closed).
  virtual bool Dup(int fd);
  // Closes a valid current descriptor first, then adopts fd.
  virtual void SetFileHandle(int fd);
  // Copies the other socket's non-blocking option, then applies the options.
  virtual bool SetOptions(RvSocket const& other);
  virtual bool ApplyOptions();
  virtual void SetOption(int option, int value);
  virtual void SetFlags(int flags);
  virtual void ClrFlags(int flags);
  virtual bool GetLocalSocketAddress();
  virtual bool GetRemoteSocketAddress();
  // Waits for the poll events; returns true or throws (timeout, closed, system error).
  virtual bool IsReady(int events, base::RvTimeout const& timeout);

private:
  // IsReady for one wait of a longer call: waits at most what is left of the call's budget
  // and reports a time-out with the call's whole limit.
  bool WaitReady(int events, detail::CallBudget& budget);

  int fd_;
  bool nonblocking_;
  // Set after a receive that filled all it asked for, so more bytes may already be queued:
  // the next receive then reads before it waits. Cleared by a send (an answer is yet to come)
  // and by a receive that drained the queue.
  bool maybe_queued_ = false;
};

}  // namespace ipc
}  // namespace ravlo
