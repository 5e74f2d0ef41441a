#include "ipc/detail/idle_probe.h"

#include <cerrno>

#include <poll.h>
#include <sys/socket.h>

namespace ravlo {
namespace ipc {
namespace detail {

IdleProbe ProbeIdle(int fd) {
  pollfd entry{fd, POLLIN, 0};
  if (::poll(&entry, 1, 0) <= 0 || !(entry.revents & (POLLIN | POLLHUP | POLLERR))) return kIdleNothing;
  errno = 0;
  char byte;
  ssize_t const got = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  if (got > 0) return kIdleData;
  if (errno == EINTR || errno == EAGAIN) return kIdleNothing;
  return kIdleClosed;
}

}  // namespace detail
}  // namespace ipc
}  // namespace ravlo
