/*
 * Brings the panel in line with central-protection mode. apply_hq_mode stores the condition,
 * retitles the main window, sets the update menu item, applies the rights, reloads settings from
 * the agent and passes the mode to a running file monitor. Steps after a failing one are skipped,
 * and the error goes to the journal. The agent's status-change signal leads back into
 * apply_hq_mode. agent_subscription_t announces the panel's applications to the agent on a retry
 * timer, and its one success reloads the agent's configuration.
 */
#include "zulan/hq_mode.h"

#include "common/agent_app_id.h"
#include "common/glade_xml.h"
#include "common/guard_conf.h"
#include "common/guarded.h"
#include "common/rights.h"
#include "common/storable_map.h"
#include "common/zu_conf.h"
#include "common/zu_dialogs.h"
#include "common/zu_log.h"
#include "common/zu_su.h"
#include "common/zu_utils.h"
#include "common/zu_values.h"
#include "ravlo_config.h"
#include "zulan/guard_api.h"
#include "zulan/zu_agent.h"
#include "zulan/zu_globals.h"
#include "zulan/zu_main.h"
#include "zulan/zu_panel.h"
#include "zulan/zu_parts.h"

#include <gtk/gtk.h>
#include <libintl.h>
#include <unistd.h>

#include <exception>

namespace zu {

namespace {

void update_main_title(bool hq_mode) {
  // The window is looked up once, at the first call, so the main window's widgets must exist by
  // then.
  static GtkWidget* window = zu_main()->xml()->get("window1");
  std::string title = gettext("Ravlo Zulan for Linux");
  if (hq_mode) title += std::string(" ") + gettext("central protection mode");
  gtk_window_set_title(GTK_WINDOW(window), title.c_str());
}

// Where the agent would send the events of an application; nothing listens there.
std::string subscription_path(const char* application) {
  // The pid is taken once per process; for application "scanner", user "u" and pid 4242 the path
  // is "/tmp/scanner-agent.u.4242".
  static const int pid = getpid();
  return zu_utils::format("/tmp/%s-agent.%s.%d", application, values::user().c_str(), pid);
}

// One settings object from the agent, the window refilled, the file written; a failure
// is logged and leaves the next object to its own turn.
template <class Settings>
void reload_settings(Settings& conf) {
  guarded("central protection/reload settings", [&conf] {
    conf.update();
    // The settings window is null when it is not open, and only then is the refill skipped.
    if (settings_if* window = zu_main()->settings()) window->reset();
    conf.store_config(true);
  });
}

}  // namespace

zu_su_t* agent_config_gui() {
  // The front-end choice is handed over as a function, not as a value fixed at construction.
  static zu_su_t launcher(RAVLO_PREFIX "/agent-config-gui", [] { return static_cast<zu_su_t::su_type>(get_zu_su()); });
  return &launcher;
}

void check_agent_at_start() { check_agent_at_start(*agent(), &zu_utils::show_warning); }

void check_agent_at_start(zu_agent_t& client, const boost::function<void(const std::string&)>& warn) {
  const zu_agent_status_t status = client.get_status();
  if (!status.hq_ok())
    warn(std::string(gettext("Cannot switch to central protection mode")) + " - " + status.nice_desc());
}

void connect_agent_status() {
  // A second connection would run the handler twice for each change.
  static bool connected = false;
  if (connected) return;
  agent()->status_changed_signal.connect([] { on_agent_status_changed(); });
  connected = true;
}

void reload_agent_config(zu_agent_t& client) {
  // When the agent cannot serve the mode, nothing is reloaded and nothing is logged.
  if (!client.get_status().hq_ok()) return;
  zu_main_t& app = *zu_main();
  reload_settings(*app.conf());
  reload_settings(*app.guard_conf());
}

agent_subscription_t::agent_subscription_t(zu_agent_t& client, add_timeout_t add_timeout,
                                           boost::function<std::time_t()> now)
    : agent_(client), add_timeout_(std::move(add_timeout)), now_(std::move(now)) {
  if (!add_timeout_)
    add_timeout_ = [](unsigned ms, const boost::function<bool()>& call) {
      auto* kept = new boost::function<bool()>(call);
      g_timeout_add_full(
          G_PRIORITY_DEFAULT, ms,
          [](gpointer data) -> gboolean { return (*static_cast<boost::function<bool()>*>(data))(); }, kept,
          [](gpointer data) { delete static_cast<boost::function<bool()>*>(data); });
    };
  if (!now_) now_ = [] { return std::time(nullptr); };
}

void agent_subscription_t::start() {
  // This keeps repeated applies from stacking timers while an attempt cycle runs or after success.
  if (timer_running || subscribed) return;
  started = now_();
  // The first attempt runs at once; the 10-second timer is added only when that attempt failed,
  // since success returns false.
  if (try_subscribe()) {
    add_timeout_(10000, [this] { return try_subscribe(); });
    timer_running = true;
  }
}

bool agent_subscription_t::try_subscribe() {
  // A timer still firing after success ends here.
  if (subscribed) return false;
  log_at(level_verbose, gettext("attempt to subscribe to Agent events"));
  try {
    const std::string user = values::user();
    agent_.i_am(zu_agent::scanner_app_id(), user, zu_utils::cmdline_args());
    agent_.i_am(zu_agent::marlix_app_id(), user, "");
    // Announced is subscribed: a failure of the subscriptions below is not retried.
    subscribed = true;
    log_at(level_verbose, "subscribed to Agent events");
    agent_.subscr(zu_agent::scanner_app_id(), subscription_path("scanner"));
    agent_.subscr(zu_agent::marlix_app_id(), subscription_path("marlix"));
    // Raising the signal runs on_agent_status_changed when connect_agent_status has connected it.
    agent_.status_changed_signal();
  } catch (const std::exception& e) {
    log_at(level_verbose, std::string(gettext("cannot subscribe to Agent events")) + " - " + e.what());
  }
  if (subscribed) {
    timer_running = false;
    // After success the timer flag is cleared, the agent's configuration is loaded once, and false
    // ends the calling timer.
    reload_agent_config(agent_);
    return false;
  }
  // With started at 1000, a failure at 1110 keeps the 10-second timer and one at 1120 ends it.
  // From then on each failed attempt schedules a fresh 30-second timer and ends its own, so
  // timer_running stays true.
  if (now_() < started + 120) return true;
  add_timeout_(30000, [this] { return try_subscribe(); });
  return false;
}

agent_subscription_t& agent_subscription() {
  static agent_subscription_t subscription(*agent());
  return subscription;
}

void apply_agent_rights(zu_agent_t& client, bool hq_mode) {
  if (hq_mode) {
    client.update_rights();
    log_at(level_verbose, gettext("Agent has received updated rights"));
  }
  zu_main_t& app = *zu_main();
  // While the mode is on the rights in force are the client's (the panel's settings
  // answer so for the panel's own client); off, the settings' built-in set.
  const zu_rights::rights_t rights = hq_mode ? client.get_rights() : app.conf()->get_rights();
  zu_panel()->update();
  if (settings_if* settings = app.settings()) {
    settings->set_scanner_page_sensitive(rights.get(zu_rights::rights_scanner_settings));
    settings->set_marlix_page_sensitive(rights.get(zu_rights::rights_marlix_settings));
    // The updater page is locked only while the mode is on, whatever the rights say.
    settings->set_updater_page_sensitive(!hq_mode);
  }
}

void apply_hq_mode() {
  zu_agent_t& client = *agent();
  apply_hq_mode(client, client.get_hq_mode(), agent_subscription());
}

void apply_hq_mode(zu_agent_t& client, bool hq_mode, agent_subscription_t& subscription) {
  try {
    log_at(level_verbose, "start hq mode change");
    // The condition is stored first, so it holds even when a later step throws.
    conditions().data()["HQMode"] = zu_utils::to_str(hq_mode);
    conditions().store();
    update_main_title(hq_mode);
    static GtkWidget* update_item = zu_main()->xml()->get("update_menuitem");
    gtk_widget_set_sensitive(update_item, !hq_mode);
    apply_agent_rights(client, hq_mode);
    reload_agent_config(client);
    // The monitor hears the mode only while its user process runs; guard_api_t keeps its own
    // failures as error text instead of throwing.
    if (guard_api()->get_status() == guard_api_t::status_running) guard_api()->set_hq_mode(hq_mode);
    if (hq_mode) subscription.start();
    zu_main()->scanner().update_settings();
  } catch (const std::exception& e) {
    zu_main()->journal().write("Zulan", notify::errors, e.what());
  }
}

void on_agent_status_changed() { on_agent_status_changed(*agent(), agent()->get_hq_mode()); }

void on_agent_status_changed(zu_agent_t& client, bool hq_mode) {
  log_at(level_verbose, "hq server status has been changed");
  // With the mode off, a status change does nothing.
  if (!hq_mode) {
    log_at(level_verbose, gettext("is not HQ mode, ignoring"));
    return;
  }
  const zu_agent_status_t status = client.get_status();
  log_at(level_info, status.hq_online() ? gettext("Central protection server is available")
                                        : gettext("Central protection server is temporary unavailable"));
  // This applies the mode through agent() and its own flag, not through the client and flag given
  // here; those serve only for the status message.
  apply_hq_mode();
}

}  // namespace zu
