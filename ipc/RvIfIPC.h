#pragma once
#include <boost/shared_ptr.hpp>

#include <string>

namespace ravlo {
namespace base {
class RvTimeout;
class RvTime;
}  // namespace base

namespace ipc {

class RvIPC;

// One end of a stream connection, or a listening endpoint that produces such connections.
class RvIfIPC {
public:
  RvIfIPC() = default;
  RvIfIPC(RvIfIPC const&) = delete;
  RvIfIPC& operator=(RvIfIPC const&) = delete;
  virtual ~RvIfIPC() = default;

  // Makes the descriptor; the server side binds it to the local address.
  virtual bool Create() = 0;
  virtual bool Connect(bool wait, base::RvTimeout const& timeout) = 0;
  virtual bool Listen(int backlog) = 0;
  // Becomes a listener on the first call, then waits for and returns one incoming connection.
  virtual boost::shared_ptr<RvIPC> Accept(int backlog, base::RvTimeout const& timeout) = 0;
  // Sends the string's bytes as they are: no length prefix, no terminator.
  virtual bool Send(std::string const& data, base::RvTimeout const& timeout) = 0;
  // Fills exactly as many bytes as the string already holds.
  virtual bool Receive(std::string& data, base::RvTimeout const& timeout) = 0;
  // On entry *count is the number of bytes to move.
  virtual bool Send(char const* data, int* count, base::RvTimeout const& timeout) = 0;
  virtual bool Receive(char* buffer, int* count, base::RvTimeout const& timeout) = 0;
  virtual bool SendFile(char const* path, long offset, long length, base::RvTimeout const& timeout) = 0;
  virtual bool SendFromFileHandle(int fd, long length, base::RvTimeout const& timeout) = 0;
  virtual bool Close() = 0;
  virtual int GetFileHandle() const = 0;
  virtual bool IsConnected() const = 0;
  virtual bool IsServer() const = 0;
  virtual bool IsClient() const = 0;
  virtual std::string const& GetLocalAddressAsString() const = 0;
  virtual std::string const& GetRemoteAddressAsString() const = 0;
  // One-line description for log and error texts.
  virtual std::string AsString() const = 0;
  virtual base::RvTime const& GetEndUsing() const = 0;
  // Pushes the end-of-use time to now + seconds, unless the connection is marked nontouch.
  virtual void UsingEnd(unsigned seconds) = 0;
  virtual void MarkNontouch() = 0;
  virtual bool IsNontouch() const = 0;
};

}  // namespace ipc
}  // namespace ravlo
