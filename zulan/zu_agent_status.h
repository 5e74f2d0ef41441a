#pragma once

#include <string>

namespace zu {

// The central-protection agent's answer to a status request: a status and a
// code. (-1, 1) stands for no answer. The texts are translated.
class zu_agent_status_t {
public:
  zu_agent_status_t(int status, int code) : status_(status), code_(code) {}

  bool operator!=(const zu_agent_status_t& other) const { return status_ != other.status_ || code_ != other.code_; }
  bool operator==(const zu_agent_status_t& other) const { return !(*this != other); }

  int status() const { return status_; }
  int code() const { return code_; }

  bool hq_ok() const;
  bool hq_online() const;
  bool hq_wait() const;
  bool bad_creds() const;
  bool require_login() const;
  bool require_reconfigure() const;
  bool agent_standalone() const;

  std::string status_desc() const;
  // Empty while the agent is ready, whatever the code.
  std::string error_desc() const;
  // The text shown to the user.
  std::string nice_desc() const;

private:
  int status_;
  int code_;
};

}  // namespace zu
