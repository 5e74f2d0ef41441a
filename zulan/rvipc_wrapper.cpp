/*
 * Frames the command protocol over one RvIPC connection: integers go as four big-endian bytes,
 * strings as a count followed by the bytes. Client objects limit each transfer to 500 ms. Server
 * objects send under a fixed reply time and receive through receive_by, which sets one deadline
 * for the whole request at its first read.
 */
#include "zulan/rvipc_wrapper.h"

#include "ipc/RvIPC.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace dazuko {

// send_timeout_ is copied from timeout_, so client sends and receives share the 500 ms limit. This
// works because timeout_ is declared first.
rvipc_wrapper::rvipc_wrapper() : timeout_(500, ravlo::base::RvTimeout::MILLISECONDS), send_timeout_(timeout_) {}

rvipc_wrapper::rvipc_wrapper(const boost::shared_ptr<ravlo::ipc::RvIPC>& ipc)
    : timeout_(ravlo::base::kTimeoutInfinite),
      send_timeout_(reply_wait_seconds, ravlo::base::RvTimeout::SECONDS),
      request_bounded_(true),
      ipc_(ipc) {}

void rvipc_wrapper::set_ipc(const boost::shared_ptr<ravlo::ipc::RvIPC>& ipc) { ipc_ = ipc; }

ravlo::ipc::RvIPC& rvipc_wrapper::ipc() const {
  if (!ipc_) throw std::logic_error("ipc is NULL");
  return *ipc_;
}

void rvipc_wrapper::send(const char* bytes, int count, const char* failure) {
  ravlo::ipc::RvIPC& connection = ipc();
  // Checked after ipc(), so a missing connection is reported first.
  if (send_failed_) throw std::logic_error(std::string(failure) + ": an earlier send failed");
  bool sent = false;
  try {
    // A throw from the library also marks the stream, since part of the bytes may already be gone.
    sent = connection.Send(bytes, &count, send_timeout_);
  } catch (...) {
    send_failed_ = true;
    throw;
  }
  if (!sent) {
    send_failed_ = true;
    throw std::logic_error(failure);
  }
}

void rvipc_wrapper::receive(char* bytes, int count, const char* failure) {
  // Only objects built with a connection take the deadline path. On the client path, a short
  // receive fails the whole read.
  if (request_bounded_) {
    receive_by(bytes, count, failure);
    return;
  }
  int received = count;
  if (!ipc().Receive(bytes, &received, timeout_) || received != count) throw std::logic_error(failure);
}

// The library's time-out limits each wait, not the whole: a client that sends a byte now
// and then would hold the connection for ever. So each wait here is what is left of the
// request's time, and only bytes already there are received.
void rvipc_wrapper::receive_by(char* bytes, int count, const char* failure) {
  ravlo::ipc::RvIPC& connection = ipc();
  using clock = std::chrono::steady_clock;
  if (!request_started_) {
    request_started_ = true;
    request_end_ = clock::now() + std::chrono::seconds(request_wait_seconds);
  }
  int done = 0;
  while (done < count) {
    // Rounding up means a remaining 0.4 ms still polls for 1 ms instead of ending the request
    // early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(request_end_ - clock::now()).count();
    if (left <= 0)
      throw std::logic_error(std::string(failure) + ": no whole request within " +
                             std::to_string(request_wait_seconds) + " seconds");
    pollfd ready{connection.GetFileHandle(), POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(left));
    if (polled < 0 && errno != EINTR) throw std::logic_error(std::string(failure) + ": " + std::strerror(errno));
    // A time-out or EINTR goes round again, and the recomputed time left ends the loop once it
    // runs out.
    if (polled <= 0) continue;
    // At the end of the stream nothing is there; the receive of one byte then reports it.
    int there = 0;
    if (::ioctl(ready.fd, FIONREAD, &there) != 0) there = 0;
    // At least one byte, so a closed peer is noticed; at most what the frame still needs, so bytes
    // of the next request stay queued. Example: 10 bytes waiting and 4 needed gives a read of 4.
    int received = std::min(std::max(there, 1), count - done);
    const int asked = received;
    if (!connection.Receive(bytes + done, &received,
                            ravlo::base::RvTimeout(static_cast<int>(left), ravlo::base::RvTimeout::MILLISECONDS)) ||
        received != asked)
      throw std::logic_error(failure);
    done += received;
  }
}

void rvipc_wrapper::send_int(int value) {
  // The unsigned cast keeps a negative value's bits on the wire; get_int turns them back.
  const std::uint32_t wire = htonl(static_cast<std::uint32_t>(value));
  char bytes[sizeof wire];
  std::memcpy(bytes, &wire, sizeof wire);
  send(bytes, sizeof bytes, "canno send Int");
}

void rvipc_wrapper::send_str(const std::string& text) {
  ipc();
  if (text.size() > static_cast<std::size_t>(INT32_MAX)) throw std::logic_error("cannot send string");
  send_int(static_cast<int>(text.size()));
  // An empty string is sent as the count 0 alone.
  if (text.empty()) return;
  send(text.data(), static_cast<int>(text.size()), "cannot send string");
}

int rvipc_wrapper::get_int() {
  char bytes[4];
  receive(bytes, sizeof bytes, "canno receive Int");
  std::uint32_t wire;
  std::memcpy(&wire, bytes, sizeof wire);
  // Example: the bytes ff ff ff fe give 0xfffffffe, which reads back as -2.
  return static_cast<int>(static_cast<std::int32_t>(ntohl(wire)));
}

std::string rvipc_wrapper::get_str() {
  ravlo::ipc::RvIPC& connection = ipc();
  const int size = get_int();
  if (size < 0) throw std::logic_error("cannot get string");
  if (size > max_string_size) {
    connection.Close();
    throw std::logic_error("cannot get string: a string of " + std::to_string(size) + " bytes exceeds the limit of " +
                           std::to_string(max_string_size) + " bytes; connection closed");
  }
  if (size == 0) return std::string();
  // The extra zeroed byte ends the buffer as a C string, so the result stops at the first NUL the
  // peer sent.
  std::vector<char> buffer(static_cast<std::size_t>(size) + 1, '\0');
  receive(buffer.data(), size, "cannot get string");
  return std::string(buffer.data());
}

}  // namespace dazuko
