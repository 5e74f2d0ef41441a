#pragma once

#include "base/RvTimeout.h"

#include <boost/shared_ptr.hpp>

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

  // The client side: no connection yet, every wait limited to 500 milliseconds.
  rvipc_wrapper();
  // The server side: a request may take as long as the client likes, but a reply that
  // cannot go out for reply_wait_seconds fails, so a client that never reads cannot
  // keep a thread (and whatever it holds) forever.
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

  ravlo::base::RvTimeout timeout_;
  ravlo::base::RvTimeout send_timeout_;
  bool send_failed_ = false;
  boost::shared_ptr<ravlo::ipc::RvIPC> ipc_;
};

}  // namespace dazuko
