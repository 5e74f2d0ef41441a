#include "zulan/alert_hooks.h"

#include "common/glade_xml.h"
#include "common/zu_values.h"
#include "zulan/main_handlers.h"
#include "zulan/ravlo_bases.h"
#include "zulan/updater_signals.h"
#include "zulan/zu_main.h"
#include "zulan/zu_notify.h"
#include "zulan/zu_panel.h"
#include "zulan/zu_parts.h"
#include "zulan/zu_session.h"
#include "zulan/zu_tray.h"
#include "zulan/zu_update.h"

#include <memory>
#include <string>

namespace zu {

namespace {

// The updater launcher seen through the main object's interface; its signals follow
// the launcher's.
class updater_part_t : public updater_if {
public:
  updater_part_t() {
    update.started_signal.connect([this] { started_signal(); });
    update.finished_signal.connect([this] { finished_signal(); });
  }
  void start(int mode) override { update.start(zu_update_t::update_mode_t(mode)); }
  void stop() override { update.stop(); }
  bool active() const override { return update.active(); }

  zu_update_t update;
};

void quit_panel() { zu_main_t::quit(nullptr, nullptr); }

// The updater's outcome as the main window shows it.
class panel_updater_outcome_t : public updater_outcome_if {
public:
  explicit panel_updater_outcome_t(zu_main_t& app) : app_(app) {}
  void update_tray() override { app_.update_tray(); }
  void update_about() override { zu::update_about(); }
  void set_status_text(const std::string& text) override { zu_panel()->set_status_text(text); }
  void journal_error(const std::string& text) override { app_.journal().write("Zulan", notify::errors, text); }
  bool bases_fresh() override {
    return ravlo_bases::get_state(ravlo_bases::get_time(values::bases_timestamp())) == ravlo_bases::state_fresh;
  }

private:
  zu_main_t& app_;
};

}  // namespace

void install_alert_hooks(zu_main_t& app) {
  zu_main_t::hooks_t& hooks = app.hooks();
  hooks.start_session = &start_session;
  hooks.finish_session = &finish_session;
  hooks.add_autostart = &add_autostart;
  set_session_die_handler(&quit_panel);

  hooks.set_tray = [](GdkPixbuf* picture, const std::string& tooltip) {
    tray()->set_pixbuf(picture);
    tray()->set_tooltip(tooltip);
  };
  hooks.tray_embedded = [] { return tray()->embedded(); };
  hooks.connect_tray_menu = [&app] {
    tray_actions_t actions;
    actions.show = [&app] { app.show(); };
    actions.hide = [&app] { app.hide(); };
    actions.update = &tray_update_activate;
    actions.guard = &tray_guard_activate;
    actions.quit = &quit_panel;
    connect_tray_menu(app.xml()->get_xml_form(), *tray(), actions);
  };

  // Each pop-up keeps itself open until it is answered or released.
  hooks.show_threat = [](const std::string& text) { zu_notify_t popup(text); };
  hooks.release_threat = [](int id) { zu_notify_t::hide(id); };

  std::shared_ptr<updater_part_t> updater = std::make_shared<updater_part_t>();
  app.set_updater(updater);
  hooks.init_updater_signals = [&app, updater] {
    init_updater_signals(updater->update, app.xml()->get("updater_img"), *tray(),
                         std::make_shared<panel_updater_outcome_t>(app));
  };
  hooks.start_updater = [&app] { start_updater(app.xml()->get("button7")); };
}

}  // namespace zu
