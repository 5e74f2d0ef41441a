#pragma once
#include "ipc/RvSocket.h"

namespace ravlo {
namespace ipc {

// An IPv4 TCP stream socket; every descriptor gets address reuse, the server side is bound.
class RvInetSocket : public RvSocket {
public:
  RvInetSocket();
  ~RvInetSocket() override;

  bool Create() override;
  boost::shared_ptr<RvIPC> Clone() const override;
  // Switches address reuse on for the own descriptor; the other socket is not looked at.
  bool SetOptions(RvSocket const& other) override;
  bool GetLocalSocketAddress() override;
  bool GetRemoteSocketAddress() override;

private:
  bool bound_;
};

}  // namespace ipc
}  // namespace ravlo
