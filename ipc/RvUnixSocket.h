#pragma once
#include "ipc/RvSocket.h"

namespace ravlo {
namespace ipc {

// A Unix-domain stream socket. The server side owns its socket file from the bind in Create
// until its own Close; a file left behind by a server that died is found and replaced by the
// next server on that path.
class RvUnixSocket : public RvSocket {
public:
  RvUnixSocket();
  ~RvUnixSocket() override;

  bool Create() override;
  // Closes the descriptor and removes the socket file this object bound.
  bool Close() override;
  boost::shared_ptr<RvIPC> Clone() const override;
  bool GetLocalSocketAddress() override;
  bool GetRemoteSocketAddress() override;

  // True only when connecting to the path is refused: a file that no process listens on.
  virtual bool IsStalled();
  // Permission bits of the socket file, applied at the next Create (0770 by default).
  virtual void SetMode(unsigned mode);

  bool ChMod(unsigned mode);

private:
  bool bound_;
  unsigned mode_;
};

}  // namespace ipc
}  // namespace ravlo
