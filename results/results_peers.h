#pragma once

#include "zulan/guard_api.h"

#include <boost/shared_ptr.hpp>

namespace zu_agent {
struct agent_app_id_t;
}

namespace zu {

class global_stat_t;

// What the Results page asks of the file monitor and the central-protection agent.
// The panel's own goes through zu::guard_api() and zu::agent(); tests give their own.
// Calls block on the GTK thread within the clients' deadlines and may throw.
class results_peers_if {
public:
  virtual ~results_peers_if() = default;

  // guard_api_t::status_running (2) when the monitor runs.
  virtual int monitor_status() = 0;
  virtual guard_api_t::statistics_t monitor_statistics() = 0;
  virtual void clear_monitor_stats() = 0;

  virtual bool hq_mode() = 0;
  virtual void send_global_stat(const zu_agent::agent_app_id_t& app, const global_stat_t& record) = 0;
};

// The panel's peers: the file-monitor client and the agent client.
boost::shared_ptr<results_peers_if> panel_results_peers();

}  // namespace zu
