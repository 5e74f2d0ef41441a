#pragma once

#include "zulan/rvipc_wrapper.h"

#include <boost/shared_ptr.hpp>

#include <string>
#include <utility>

namespace ravlo {
namespace ipc {
class RvIPC;
}  // namespace ipc
}  // namespace ravlo

namespace dazuko {

// One session of the command protocol: connects when built, sends any number of
// requests one after the other, and ends the session (an empty string, then
// close) when destroyed. One thread uses an object at a time.
class client_t {
public:
  // Throws std::logic_error "error: create client" or "error: connect()", or the
  // library's error (no socket file, nobody listening); nothing is sent then.
  client_t(const std::string& name, const std::string& address, int connect_timeout_ms);
  ~client_t();
  client_t(const client_t&) = delete;
  client_t& operator=(const client_t&) = delete;

  // (true, message) when the peer answered "success" exactly; otherwise (false,
  // the peer's message or the failure's text). Never throws.
  std::pair<bool, std::string> send_command(const std::string& object, const std::string& command,
                                            const std::string& arguments);
  std::pair<bool, std::string> send_command_string(const std::string& line);

private:
  std::string name_;
  boost::shared_ptr<ravlo::ipc::RvIPC> ipc_;
  rvipc_wrapper framing_;
};

}  // namespace dazuko
