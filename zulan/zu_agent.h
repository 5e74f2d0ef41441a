#pragma once

#include "common/agent_app_id.h"
#include "common/rights.h"

#include <boost/shared_ptr.hpp>

#include <map>
#include <string>

namespace zu {

// The panel's client of the local central-protection agent. Copies share one
// implementation. Central-protection mode stays off: get_hq_mode answers false
// whatever set_hq_mode was given, so the settings never exchange values with
// the agent.
class zu_agent_t {
 public:
  typedef std::map<std::string, std::string> config_t;

  explicit zu_agent_t(const std::string& address);
  ~zu_agent_t();

  bool get_hq_mode() const;
  void set_hq_mode(bool on);
  // The rights last received from the agent; all granted until then.
  const zu_rights::rights_t& get_rights() const;

  // The application's settings as the agent holds them, keys "<prefix>/<name>".
  boost::shared_ptr<config_t> get_config(const zu_agent::agent_app_id_t& app);
  void set_config(const zu_agent::agent_app_id_t& app, const config_t& values);

  class impl;

 private:
  boost::shared_ptr<impl> impl_;
};

}  // namespace zu
