#include "results/results_peers.h"

#include "common/zu_error.h"
#include "zulan/zu_agent.h"
#include "zulan/zu_globals.h"

#include <libintl.h>

namespace zu {

namespace {

class panel_peers_t : public results_peers_if {
public:
  int monitor_status() override { return guard_api()->get_status(); }
  guard_api_t::statistics_t monitor_statistics() override { return guard_api()->get_statistics(); }
  void clear_monitor_stats() override { guard_api()->clear_stats(); }
  bool hq_mode() override { return agent()->get_hq_mode(); }
  // The agent client keeps central-protection mode off, so the report stops at
  // hq_mode() before it gets here; should it ever arrive, it fails loudly instead of
  // counting the record as sent.
  void send_global_stat(const zu_agent::agent_app_id_t&, const global_stat_t&) override {
    throw zu_error_t("", gettext("the agent client cannot send statistics"));
  }
};

}  // namespace

boost::shared_ptr<results_peers_if> panel_results_peers() {
  return boost::shared_ptr<results_peers_if>(new panel_peers_t);
}

}  // namespace zu
