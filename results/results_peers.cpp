/*
 * Forwards each monitor and agent request of the Results page to the client that the stored
 * function returns at that call, so no client pointer is held between calls.
 */
#include "results/results_peers.h"

#include "results/global_stat.h"
#include "zulan/zu_agent.h"

namespace zu {

// Both functions are only stored here; neither is called until the first request.
client_results_peers_t::client_results_peers_t(boost::function<zu_agent_t*()> agent,
                                               boost::function<guard_api_t*()> monitor)
    : agent_(std::move(agent)), monitor_(std::move(monitor)) {}

int client_results_peers_t::monitor_status() { return monitor_()->get_status(); }
guard_api_t::statistics_t client_results_peers_t::monitor_statistics() { return monitor_()->get_statistics(); }
void client_results_peers_t::clear_monitor_stats() { monitor_()->clear_stats(); }
bool client_results_peers_t::hq_mode() { return agent_()->get_hq_mode(); }

void client_results_peers_t::send_stat(const zu_agent::agent_app_id_t& app,
                                       const std::vector<ravlo::kelpd::ObjectInfoEx>& records) {
  // The records pass through unchanged, by const reference.
  agent_()->send_stat(app, records);
}

void client_results_peers_t::send_global_stat(const zu_agent::agent_app_id_t& app, const global_stat_t& record) {
  agent_()->send_global_stat(app, record);
}

}  // namespace zu
