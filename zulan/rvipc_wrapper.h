#pragma once

#include "base/RvTimeout.h"

#include <boost/shared_ptr.hpp>

#include <chrono>
#include <string>

namespace ravlo {
namespace ipc {
class RvIPC;
}  // namespace ipc
}  // namespace ravlo

namespace dazuko {

// Reads and writes the command protocol's integers (4 bytes, most significant
// first) and strings (a byte count, then the bytes) on one connection. It does
// not open the connection and closes it only after refusing an oversized frame;
// its owner does the rest. One thread uses an object at a time.
class rvipc_wrapper {
public:
  // A received string longer than this is refused before anything is allocated:
  // the protocol carries commands, notifications and counters, never bulk data.
  static const int max_string_size = 1024 * 1024;

  // How long the server side waits for a peer to take the bytes of a reply.
  static constexpr int reply_wait_seconds = 5;
  // How long the server side waits for a whole request, counted from its first read.
  static constexpr int request_wait_seconds = 5;

  // The client side: no connection yet, every wait limited to 500 milliseconds.
  rvipc_wrapper();
  // The server side, one object per request: the whole request must arrive within
  // request_wait_seconds of the first read, however it trickles in, and a reply that
  // cannot go out for reply_wait_seconds fails. So neither a client that sends nothing
  // nor one that never reads can keep a thread (and a place among the server's
  // connections) for long.
  explicit rvipc_wrapper(const boost::shared_ptr<ravlo::ipc::RvIPC>& ipc);

  void set_ipc(const boost::shared_ptr<ravlo::ipc::RvIPC>& ipc);

  // Each throws std::logic_error with the protocol's text when the connection is
  // missing or the transfer did not complete; the library's own errors pass
  // through unchanged. After a failed send the stream is out of step: every later
  // send fails at once.
  void send_int(int value);
  void send_str(const std::string& text);
  int get_int();
  // The bytes before the first NUL. A negative or oversized byte count is refused
  // with "cannot get string"; an oversized one also closes the connection, since
  // the rest of the stream can no longer be read in step.
  std::string get_str();

private:
  ravlo::ipc::RvIPC& ipc() const;
  void send(const char* bytes, int count, const char* failure);
  void receive(char* bytes, int count, const char* failure);
  void receive_by(char* bytes, int count, const char* failure);

  ravlo::base::RvTimeout timeout_;
  ravlo::base::RvTimeout send_timeout_;
  bool send_failed_ = false;
  bool request_bounded_ = false;
  bool request_started_ = false;
  std::chrono::steady_clock::time_point request_end_;
  boost::shared_ptr<ravlo::ipc::RvIPC> ipc_;
};

}  // namespace dazuko
