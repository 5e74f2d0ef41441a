// Arbitrary bytes from a peer of the command protocol: the reader must take
// them as strings or refuse them with an exception, never crash or allocate
// what an announced count asks for beyond its limit.
#include "ipc/RvUnixSocket.h"
#include "zulan/rvipc_wrapper.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <thread>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
  // The peer writes on its own thread, so inputs larger than the socket's
  // buffer do not block the reader, and closes to end the stream.
  std::thread peer([&] {
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = ::send(fds[1], data + done, size - done, MSG_NOSIGNAL);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::shutdown(fds[1], SHUT_WR);
  });
  boost::shared_ptr<ravlo::ipc::RvUnixSocket> socket(new ravlo::ipc::RvUnixSocket());
  socket->SetFileHandle(fds[0]);
  socket->SetConnected(true);
  dazuko::rvipc_wrapper reader(socket);
  try {
    for (;;) reader.get_str();
  } catch (const std::exception&) {
    // End of the input, or a refused frame.
  }
  socket->Close();
  peer.join();
  ::close(fds[1]);
  return 0;
}
