#pragma once

#include "common/agent_app_id.h"
#include "common/guard_conf.h"

#include <string>

namespace zu_test {

// The monitor's restart is the daemon's business; the model only has to ask for it.
class counting_guard_conf_t : public zu::guard_conf_t {
public:
  using guard_conf_t::guard_conf_t;
  int restarts = 0;

protected:
  void restart_monitor() override { ++restarts; }
};

// What start-up does with the file-monitor settings; returns the restarts asked for.
inline int start_monitor(counting_guard_conf_t& conf, const std::string& user_file) {
  conf.init_config(user_file);
  conf.add_agent(zu_agent::marlix_app_id(), "Marlix", {{"Marlix/ExcludedPaths", ""}});
  conf.update();
  conf.store_config(true);
  return conf.restarts;
}

}  // namespace zu_test
