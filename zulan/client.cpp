/*
 * Keeps one command-protocol session over an IPC link from the library's singleton factory. The
 * constructor connects within a timeout and only then hands the link to the framing wrapper. Each
 * request is one string answered by two strings: a status, then a message. The destructor sends
 * the integer 0 as the end marker before closing, and swallows failures of both steps.
 */
#include "zulan/client.h"

#include "common/zu_log.h"
#include "ipc/RvIPC.h"
#include "ipc/RvIpcFactory.h"
#include "ipc/RvSingleton.h"

#include <exception>
#include <stdexcept>

namespace dazuko {

client_t::client_t(const std::string& name, const std::string& address, int connect_timeout_ms) : name_(name) {
  ipc_ = ravlo::patterns::RvSingleton<ravlo::ipc::RvIpcFactory>::instance()->CreateIPC(std::string(), address);
  if (!ipc_) throw std::logic_error("error: create client");
  // A false answer from Connect within the timeout becomes the "error: connect()" exception.
  if (!ipc_->Connect(true, ravlo::base::RvTimeout(connect_timeout_ms, ravlo::base::RvTimeout::MILLISECONDS)))
    throw std::logic_error("error: connect()");
  // Framing gets the link only after a successful connect.
  framing_.set_ipc(ipc_);
}

client_t::~client_t() {
  // Each step has its own try, so a failing end marker still lets Close run and nothing escapes
  // the destructor.
  try {
    framing_.send_int(0);
  } catch (const std::exception&) {
    // The peer may be gone already; the connection is closed below either way.
  }
  try {
    ipc_->Close();
  } catch (const std::exception&) {}
}

std::pair<bool, std::string> client_t::send_command(const std::string& object, const std::string& command,
                                                    const std::string& arguments) {
  return send_command_string(object + " " + command + " " + arguments);
}

std::pair<bool, std::string> client_t::send_command_string(const std::string& line) {
  try {
    // With name "panel" and line "scan start /home", the request is "0.1 panel scan start /home".
    const std::string request = "0.1 " + name_ + " " + line;
    zu::log_at(zu::level_trace, "send string: " + request);
    framing_.send_str(request);
    // The status must be exactly "success". The message is read either way, so the next request's
    // answers stay in step.
    const bool success = framing_.get_str() == "success";
    std::string message = framing_.get_str();
    if (success)
      zu::log_at(zu::level_trace, "successful:" + message);
    else
      zu::log_at(zu::level_verbose, "error:" + message);
    return std::make_pair(success, message);
  } catch (const std::exception& e) {
    // Any failure ends as (false, its text). The link is kept as it is, so later requests use it
    // again.
    return std::make_pair(false, std::string(e.what()));
  }
}

}  // namespace dazuko
