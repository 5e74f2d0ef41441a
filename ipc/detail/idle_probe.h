#pragma once

namespace ravlo {
namespace ipc {
namespace detail {

enum IdleProbe {
  kIdleNothing,  // nothing readable at this instant
  kIdleClosed,   // the peer closed (or broke) the connection
  kIdleData      // bytes are waiting
};

// Looks, without waiting and without consuming anything, at what an idle connection's
// descriptor has to offer.
IdleProbe ProbeIdle(int fd);

}  // namespace detail
}  // namespace ipc
}  // namespace ravlo
