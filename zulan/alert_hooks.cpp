#include "zulan/alert_hooks.h"

#include "common/glade_xml.h"
#include "zulan/main_handlers.h"
#include "zulan/updater_signals.h"
#include "zulan/zu_main.h"
#include "zulan/zu_notify.h"
#include "zulan/zu_panel.h"
#include "zulan/zu_parts.h"
#include "zulan/zu_session.h"
#include "zulan/zu_tray.h"
#include "zulan/zu_update.h"

#include <memory>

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
    updater_hooks_t outcome;
    outcome.update_tray = [&app] { app.update_tray(); };
    outcome.update_about = &update_about;
    outcome.set_status_text = [](const std::string& text) { zu_panel()->set_status_text(text); };
    outcome.journal_error = [&app](const std::string& text) { app.journal().write("Zulan", journal_if::errors, text); };
    init_updater_signals(updater->update, app.xml()->get("updater_img"), *tray(), outcome);
  };
  hooks.start_updater = [&app] { start_updater(app.xml()->get("button7")); };
}

}  // namespace zu
