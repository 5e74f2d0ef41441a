#include "zulan/hq_mode.h"

#include "common/glade_xml.h"
#include "common/rights.h"
#include "common/storable_map.h"
#include "common/zu_conf.h"
#include "common/zu_log.h"
#include "common/zu_su.h"
#include "common/zu_utils.h"
#include "zulan/guard_api.h"
#include "zulan/zu_agent.h"
#include "zulan/zu_globals.h"
#include "zulan/zu_main.h"
#include "zulan/zu_panel.h"
#include "zulan/zu_parts.h"
#include "ravlo_config.h"

#include <gtk/gtk.h>
#include <libintl.h>

#include <exception>

namespace zu {

namespace {

void log_line(level_t level, const std::string& text) {
  if (log_admits(level)) logger_t::default_logger_instance().log(level, text);
}

void update_main_title(bool hq_mode) {
  static GtkWidget* window = zu_main()->xml()->get("window1");
  std::string title = gettext("Ravlo Zulan for Linux");
  if (hq_mode) title += std::string(" ") + gettext("central protection mode");
  gtk_window_set_title(GTK_WINDOW(window), title.c_str());
}

void apply_agent_rights(bool hq_mode) {
  if (hq_mode) log_line(level_verbose, gettext("Agent has received updated rights"));
  zu_main_t& app = *zu_main();
  const zu_rights::rights_t rights = app.conf()->get_rights();
  zu_panel()->update();
  if (settings_if* settings = app.settings()) {
    settings->set_scanner_page_sensitive(rights.get(zu_rights::rights_scanner_settings));
    settings->set_marlix_page_sensitive(rights.get(zu_rights::rights_marlix_settings));
    settings->set_updater_page_sensitive(!hq_mode);
  }
}

}  // namespace

zu_su_t* agent_config_gui() {
  static zu_su_t launcher(RAVLO_PREFIX "/agent-config-gui",
                          [] { return static_cast<zu_su_t::su_type>(get_zu_su()); });
  return &launcher;
}

// The agent is asked only in central-protection mode, which the client never enters.
void check_agent_at_start() {}

// The client reports no status changes while its mode stays off.
void connect_agent_status() {}

void apply_hq_mode() {
  try {
    log_line(level_verbose, "start hq mode change");
    const bool hq_mode = agent()->get_hq_mode();
    conditions().data()["HQMode"] = zu_utils::to_str(hq_mode);
    conditions().store();
    update_main_title(hq_mode);
    static GtkWidget* update_item = zu_main()->xml()->get("update_menuitem");
    gtk_widget_set_sensitive(update_item, !hq_mode);
    apply_agent_rights(hq_mode);
    if (guard_api()->get_status() == guard_api_t::status_running) guard_api()->set_hq_mode(hq_mode);
    zu_main()->scanner().update_settings();
  } catch (const std::exception& e) {
    zu_main()->journal().write("Zulan", journal_if::errors, e.what());
  }
}

void on_agent_status_changed() {
  log_line(level_verbose, "hq server status has been changed");
  if (!agent()->get_hq_mode()) {
    log_line(level_verbose, gettext("is not HQ mode, ignoring"));
    return;
  }
  apply_hq_mode();
}

}  // namespace zu
