#pragma once

#include "common/agent_app_id.h"

#include <map>
#include <string>

namespace zu_rights {
class rights_t;
}

namespace zu {

// What the settings ask of the panel core, which is built on top of them: the
// central-protection agent client (the agent overlay and the rights it grants) and the
// file-monitor client (a restart on new settings). The main object installs the core's
// links when it is built; until then, and in programs without a core, a stand-in
// answers: no central-protection mode, no agent values, nothing to restart.
class core_links_if {
public:
  typedef std::map<std::string, std::string> agent_values_t;

  virtual ~core_links_if() = default;

  virtual bool agent_hq_mode() = 0;
  // Asked only in central-protection mode.
  virtual const zu_rights::rights_t& agent_rights() = 0;
  virtual agent_values_t agent_config(const zu_agent::agent_app_id_t& app) = 0;
  virtual void send_agent_config(const zu_agent::agent_app_id_t& app, const agent_values_t& values) = 0;
  // Throws what the file-monitor client throws.
  virtual void restart_file_monitor() = 0;
};

// The installed links, or the stand-in.
core_links_if& core_links();
// Not owned; nullptr goes back to the stand-in. Called on the main thread at start-up
// and at exit, while no other thread reads settings.
void set_core_links(core_links_if* links);

}  // namespace zu
