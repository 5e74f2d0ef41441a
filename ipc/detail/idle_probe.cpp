#include "ipc/detail/idle_probe.h"

#include <cerrno>

#include <sys/socket.h>

namespace ravlo {
namespace ipc {
namespace detail {

IdleProbe ProbeIdle(int fd) {
  // One call answers all three cases: nothing queued fails with EAGAIN, the end of the
  // stream reads as 0 bytes, and waiting bytes are peeked at without being consumed.
  char byte;
  ssize_t got;
  do {
    got = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  } while (got < 0 && errno == EINTR);
  if (got > 0) return kIdleData;
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return kIdleNothing;
  return kIdleClosed;
}

}  // namespace detail
}  // namespace ipc
}  // namespace ravlo
