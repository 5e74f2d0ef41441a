/*
 * Gives the rest of the panel the settings window through settings_if, forwarding each call to one
 * settings_t that is built lazily on first use. Building it requires the Settings component's form
 * and both settings objects, and sets the peers' journal and status-text callbacks before
 * constructing the window.
 */
#include "settings/settings_part.h"

#include "common/zu_error.h"
#include "settings/settings.h"
#include "settings/settings_peers.h"
#include "zulan/component.h"
#include "zulan/zu_globals.h"
#include "zulan/zu_main.h"
#include "zulan/zu_panel.h"
#include "zulan/zu_parts.h"

namespace zu {

namespace {

class settings_part_t : public settings_if {
public:
  void reset() override { window().reset(); }
  void set_scanner_page_sensitive(bool s) override { window().set_scanner_page_sensitive(s); }
  void set_marlix_page_sensitive(bool s) override { window().set_marlix_page_sensitive(s); }
  void set_updater_page_sensitive(bool s) override { window().set_updater_page_sensitive(s); }

private:
  // If build throws, the static stays uninitialised and the next call tries again; once built,
  // every settings_part_t shares this one window.
  static settings_t& window() {
    static settings_t* const built = build();
    return *built;
  }
  static settings_t* build() {
    zu_main_t* app = zu_main();
    component_t* component = app->component("Settings");
    if (component == nullptr || component->xml() == nullptr || app->conf() == nullptr || app->guard_conf() == nullptr)
      throw zu_error_t("", "the settings window is not loaded yet");
    settings_peers_t& peers = settings_peers();
    // These lambdas look up zu_main() and zu_panel() each time they are called rather than
    // capturing app.
    peers.journal_write = [](const std::string& source, notify::notify_id kind, const std::string& text) {
      zu_main()->journal().write(source, kind, text);
    };
    peers.set_status_text = [](const std::string& text) { zu_panel()->set_status_text(text); };
    // Lives as long as the process, like the form it is built on.
    return new settings_t(component->xml(), *app->guard_conf(), *app->conf());
  }
};

}  // namespace

std::shared_ptr<settings_if> make_settings_part() { return std::make_shared<settings_part_t>(); }

}  // namespace zu
