#pragma once

#include "zulan/guard_api.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <vector>

namespace ravlo {
namespace kelpd {
struct ObjectInfoEx;
}  // namespace kelpd
}  // namespace ravlo

namespace zu_agent {
struct agent_app_id_t;
}

namespace zu {

class global_stat_t;
class zu_agent_t;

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
  // The records of threats an action was taken on.
  virtual void send_stat(const zu_agent::agent_app_id_t& app,
                         const std::vector<ravlo::kelpd::ObjectInfoEx>& records) = 0;
  virtual void send_global_stat(const zu_agent::agent_app_id_t& app, const global_stat_t& record) = 0;
};

// The peers over the clients that the two functions return at each call, so that the
// panel's clients may be built after the page.
class client_results_peers_t : public results_peers_if {
public:
  client_results_peers_t(boost::function<zu_agent_t*()> agent, boost::function<guard_api_t*()> monitor);

  int monitor_status() override;
  guard_api_t::statistics_t monitor_statistics() override;
  void clear_monitor_stats() override;
  // The agent client's mode flag.
  bool hq_mode() override;
  void send_stat(const zu_agent::agent_app_id_t& app, const std::vector<ravlo::kelpd::ObjectInfoEx>& records) override;
  void send_global_stat(const zu_agent::agent_app_id_t& app, const global_stat_t& record) override;

private:
  boost::function<zu_agent_t*()> agent_;
  boost::function<guard_api_t*()> monitor_;
};

}  // namespace zu
