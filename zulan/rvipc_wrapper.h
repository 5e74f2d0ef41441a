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

  // The client side: no connection yet, every wait limited to 500 milliseconds.
  rvipc_wrapper();
  // The server side: waits without limit.
  explicit rvipc_wrapper(const boost::shared_ptr<ravlo::ipc::RvIPC>& ipc);

  void set_ipc(const boost::shared_ptr<ravlo::ipc::RvIPC>& ipc);

  // Each throws std::logic_error with the protocol's text when the connection is
  // missing or the transfer did not complete; the library's own errors pass
  // through unchanged.
  void send_int(int value);
  void send_str(const std::string& text);
  int get_int();
  // The bytes before the first NUL. A negative or oversized byte count is refused
  // with "cannot get string"; an oversized one also closes the connection, since
  // the rest of the stream can no longer be read in step.
  std::string get_str();

 private:
  ravlo::ipc::RvIPC& ipc() const;

  ravlo::base::RvTimeout timeout_;
  boost::shared_ptr<ravlo::ipc::RvIPC> ipc_;
};

}  // namespace dazuko
