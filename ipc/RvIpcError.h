#pragma once
#include "base/RvException.h"

#include <string>

namespace ravlo {
namespace ipc {

class RvIPC;

// A transport failure; the message names the operation, the connection and the detail.
class RvIpcError : public base::RvException {
public:
  RvIpcError(RvIPC const* connection, std::string const& what, std::string const& detail);
  ~RvIpcError() override;
  char const* what() const noexcept override;

private:
  std::string message_;
};

// The connection is closed (or was found in an error or hang-up state).
class RvIpcErrorClosed : public RvIpcError {
public:
  RvIpcErrorClosed(RvIPC const* connection, std::string const& what, std::string const& detail);
  ~RvIpcErrorClosed() override;
};

// The peer closed the connection.
class RvIpcErrorClosedByPeer : public RvIpcErrorClosed {
public:
  RvIpcErrorClosedByPeer(RvIPC const* connection, std::string const& what);
  ~RvIpcErrorClosedByPeer() override;
};

}  // namespace ipc
}  // namespace ravlo
