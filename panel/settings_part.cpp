#include "panel/settings_part.h"

#include "common/zu_dialogs.h"
#include "common/zu_error.h"
#include "common/zu_glade_handlers.h"
#include "common/zu_su.h"
#include "common/zu_utils.h"
#include "panel/panel_parts.h"
#include "settings/settings.h"
#include "settings/settings_peers.h"
#include "zulan/component.h"
#include "zulan/hq_mode.h"
#include "zulan/zu_globals.h"
#include "zulan/zu_main.h"
#include "zulan/zu_panel.h"
#include "zulan/zu_parts.h"
#include "zulan/zu_sound.h"

#include <boost/make_shared.hpp>

namespace zu {

namespace {

// The tool runs with the options after its usual command, which is then restored for
// the next start.
void start_agent_config(const std::string& options) {
  zu_su_t& launcher = *agent_config_gui();
  const std::string command = launcher.get_command();
  launcher.set_command(command + options);
  try {
    launcher.start();
  } catch (...) {
    launcher.set_command(command);
    throw;
  }
  launcher.set_command(command);
}

// The settings window's peers in the panel: the main object's journal, the sound
// player, the main window's status panel, the modal chooser and error box, and the
// agent configuration tool.
class panel_settings_peers_t : public settings_peers_if {
public:
  void journal_write(const std::string& source, notify::notify_id kind, const std::string& text) override {
    zu_main()->journal().write(source, kind, text);
  }
  void play_file(const std::string& file) override { zu_sound_t::instance()->play_file(file); }
  void sound_table(const zu_sound_t::table_source_t& table) override {
    zu_sound_t::instance()->init(params::argc, params::argv, table);
  }
  std::string choose_path(const std::string& initial, int kind) override { return zu_gtk_choose_path(initial, kind); }
  void set_status_text(const std::string& text) override { zu_panel()->set_status_text(text); }
  void start_agent_config(const std::string& options) override { zu::start_agent_config(options); }
  void show_warning(const std::string& text) override { zu_utils::show_warning(text); }
};

class settings_part_t : public settings_if {
public:
  void reset() override { window().reset(); }
  void set_scanner_page_sensitive(bool s) override { window().set_scanner_page_sensitive(s); }
  void set_marlix_page_sensitive(bool s) override { window().set_marlix_page_sensitive(s); }
  void set_updater_page_sensitive(bool s) override { window().set_updater_page_sensitive(s); }

  static settings_t& window() {
    static settings_t* const built = build();
    return *built;
  }

private:
  static settings_t* build() {
    zu_main_t* app = zu_main();
    glade_xml_t* const form = loaded_component("Settings").xml();
    if (app->conf() == nullptr || app->guard_conf() == nullptr) throw zu_error_t("", "the settings are not loaded yet");
    // Lives as long as the process, like the form it is built on.
    return new settings_t(form, *app->guard_conf(), *app->conf(), panel_settings_peers());
  }
};

}  // namespace

boost::shared_ptr<settings_peers_if> panel_settings_peers() {
  static boost::shared_ptr<settings_peers_if> const peers(new panel_settings_peers_t);
  return peers;
}

boost::shared_ptr<settings_if> make_settings_part() { return boost::make_shared<settings_part_t>(); }

void build_settings_window() { settings_part_t::window(); }

}  // namespace zu
