#pragma once

#include "common/agent_app_id.h"
#include "common/rights.h"
#include "zulan/agent_stat.h"
#include "zulan/zu_agent_status.h"

#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>

#include <map>
#include <string>
#include <vector>

namespace ravlo {
namespace kelpd {
struct ObjectInfoEx;
struct StatInfo;
}  // namespace kelpd
}  // namespace ravlo

namespace zu {

// The panel's client of the local central-protection agent, over one persistent
// daemon-protocol session per application (the scanner's and the file
// monitor's). Copies share one implementation. Every request is bounded by the
// request time-out, so a silent agent cannot hold the caller. Central-protection
// mode stays off: get_hq_mode answers false whatever set_hq_mode was given.
// Called on the GTK thread; the sessions' pools run their own threads.
class zu_agent_t {
public:
  class impl;

private:
  // First, so that it exists when the public signal reference is bound to it.
  boost::shared_ptr<impl> impl_;

public:
  typedef std::map<std::string, std::string> config_t;

  static const int default_request_timeout = 5;  // seconds

  // Opens both sessions; a failure is logged, not thrown, and later requests go
  // to the sessions as they are. A time-out below 1 second takes the default.
  explicit zu_agent_t(const std::string& address, int request_timeout_seconds = default_request_timeout);
  ~zu_agent_t();

  // Fires, on the thread that asked, when get_status sees another status.
  boost::signals2::signal<void()>& status_changed_signal;

  // (-1, 1) when the agent cannot be asked; never throws.
  zu_agent_status_t get_status() const;
  // Asks for the user's rights; whatever goes wrong throws and leaves no right granted.
  void update_rights();
  // The rights last received from the agent; all granted until then.
  const zu_rights::rights_t& get_rights() const;

  bool get_hq_mode() const;
  void set_hq_mode(bool on);

  // The requests below throw zu_error_t for a missing socket file or an unknown
  // application, and the library's errors for failed exchanges.
  void i_am(const zu_agent::agent_app_id_t& app, const std::string& user, const std::string& command_line);
  void subscr(const zu_agent::agent_app_id_t& app, const std::string& path);
  void send_stat(const zu_agent::agent_app_id_t& app, const std::vector<ravlo::kelpd::ObjectInfoEx>& records);
  // The counters of one source (indexes 0 to 7, see to_stat_info_list).
  template <class Counters>
  void send_global_stat(const zu_agent::agent_app_id_t& app, const Counters& counters) const {
    send_stat_info(app, to_stat_info_list(counters));
  }
  void send_stat_info(const zu_agent::agent_app_id_t& app, const std::vector<ravlo::kelpd::StatInfo>& records) const;
  // The application's settings as the agent holds them.
  boost::shared_ptr<config_t> get_config(const zu_agent::agent_app_id_t& app);
  void set_config(const zu_agent::agent_app_id_t& app, const config_t& values);
};

}  // namespace zu
