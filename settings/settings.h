#pragma once

#include <boost/shared_ptr.hpp>

namespace zu {

class glade_xml_t;
class guard_conf_t;
class hq_agent_if;
class settings_peers_if;
class zu_conf_t;

// The settings window: the panel's, the file monitor's and the updater's settings,
// the two crontab schedules and the sounds, edited on the pages of the form's
// "window1" and written by Apply or OK. The form and the settings objects belong to
// the caller and outlive the window; OK and Cancel only hide it. What it needs of the
// rest of the panel comes through its peers, and the central-protection block's agent
// through `agent`. GTK thread only.
class settings_t {
public:
  settings_t(const glade_xml_t* form, guard_conf_t& monitor, zu_conf_t& panel,
             boost::shared_ptr<settings_peers_if> peers, boost::shared_ptr<hq_agent_if> agent);

  // A locked group of pages is insensitive, shows its notice and keeps its values
  // when defaults are loaded.
  void set_scanner_page_sensitive(bool sensitive);
  void set_marlix_page_sensitive(bool sensitive);
  void set_updater_page_sensitive(bool sensitive);
  // Shows the monitor's actions, excluded paths and limits as saved (unless locked).
  void fill_guard_actions(const guard_conf_t& monitor);
  // Shows the live settings again, all counted unchanged.
  void reset();

  class impl;

private:
  boost::shared_ptr<impl> impl_;
};

}  // namespace zu
