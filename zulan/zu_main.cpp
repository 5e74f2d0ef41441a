#include "zulan/zu_main.h"

#include "common/core_links.h"
#include "common/guard_conf.h"
#include "common/zu_conf.h"
#include "common/zu_log.h"
#include "zulan/component.h"
#include "zulan/guard_api.h"
#include "zulan/zu_agent.h"
#include "zulan/zu_globals.h"
#include "zulan/zu_parts.h"

#include <libintl.h>

namespace zu {

namespace {

// Logged at verbose only, so a missing part does not crowd the normal log.
void log_missing(const std::string& what) { log_at(level_verbose, what + " is not available"); }

// Stand-ins for parts nobody registered: they log and answer neutrally, so the
// core runs the same with or without them.
class no_journal_t : public journal_if {
public:
  // Journal entries become log lines prefixed by their source, e.g. "Zulan: text".
  void write(const std::string& source, notify::notify_id, const std::string& text) override {
    log_at(level_info, source + ": " + text);
  }
};

class no_scanner_t : public scanner_if {
public:
  void add_to_current_scan(const std::vector<std::string>& items) override {
    // An empty list is not a request, so it logs nothing.
    if (!items.empty()) log_missing("scanner");
  }
  // Reports not initialized and no active scan, so callers never wait on a scanner that does not
  // exist.
  int get_status() override { return status_not_initialized; }
  std::string get_status_str() override { return gettext(" not initialized"); }
  bool scan_active() override { return false; }
  void scan(const std::vector<std::string>&, bool, bool) override { log_missing("scanner"); }
  void terminate() override {}
  void update_settings() override {}
};

class no_results_t : public results_if {
public:
  int number_of_notifies() override { return 0; }
  void add_report(const std::string&) override { log_missing("results window"); }
};

// Without the alert pieces there is no tray, session or pop-up: nothing to do.
class no_alerts_t : public alerts_if {
public:
  void start_session() override {}
  void finish_session() override {}
  void add_autostart() override {}
  void connect_tray_menu() override {}
  void init_updater_signals() override {}
  void start_updater() override {}
  void set_tray(GdkPixbuf*, const std::string&) override {}
  bool tray_embedded() override { return false; }
  void show_threat(const std::string&) override {}
  void release_threat(int) override {}
};

class no_composition_t : public composition_if {
public:
  // No components, so nothing from the composition gets added to the main window.
  std::vector<component_resources_t> components() override { return {}; }
  void component_ready(const std::string&) override {}
  void add_default_schedule() override {}
};

// The settings' way up to the process-wide agent and file-monitor clients.
class core_links_t : public core_links_if {
public:
  // Each call goes through agent(). That builds the client once, from conf() at its first call, so
  // reaching this before set_conf leaves the client without an address for good.
  bool agent_hq_mode() override { return agent()->get_hq_mode(); }
  const zu_rights::rights_t& agent_rights() override { return agent()->get_rights(); }
  agent_values_t agent_config(const zu_agent::agent_app_id_t& app) override {
    const boost::shared_ptr<agent_values_t> values = agent()->get_config(app);
    // A null answer from the agent becomes default values instead of a null dereference.
    return values ? *values : agent_values_t();
  }
  void send_agent_config(const zu_agent::agent_app_id_t& app, const agent_values_t& values) override {
    agent()->set_config(app, values);
  }
  // guard_api() throws zu_error_t while the file-monitor settings are not yet set.
  void restart_file_monitor() override { guard_api()->restart(); }
};

// One static instance for the process, so the pointer handed to set_core_links stays valid.
core_links_if& the_core_links() {
  static core_links_t links;
  return links;
}

}  // namespace

std::string zu_main_t::tray_status::get_str() const {
  // Empty when all is ok; update_tray then shows the project name instead.
  return all_ok() ? std::string() : std::string(gettext("Virus databases are out of date"));
}

zu_main_t::zu_main_t() { set_core_links(&the_core_links()); }

zu_main_t::~zu_main_t() = default;

// The agent client copies its address and timeout at its first call, so a later replacement here
// does not reach it.
void zu_main_t::set_conf(std::unique_ptr<zu_conf_t> conf) { conf_ = std::move(conf); }

// guard_api() keeps a reference to the object held here at its first call, so that object must
// stay owned here afterwards.
void zu_main_t::set_guard_conf(std::unique_ptr<guard_conf_t> conf) { guard_conf_ = std::move(conf); }

journal_if& zu_main_t::journal() {
  static no_journal_t none;
  return journal_ ? *journal_ : none;
}

alerts_if& zu_main_t::alerts() {
  static no_alerts_t none;
  return alerts_ ? *alerts_ : none;
}

composition_if& zu_main_t::composition() {
  static no_composition_t none;
  return composition_ ? *composition_ : none;
}

scanner_if& zu_main_t::scanner() {
  static no_scanner_t none;
  return scanner_ ? *scanner_ : none;
}

results_if& zu_main_t::results() {
  static no_results_t none;
  return results_ ? *results_ : none;
}

result_list_if& zu_main_t::sc_results() {
  static no_results_t none;
  return sc_results_ ? *sc_results_ : none;
}

}  // namespace zu
