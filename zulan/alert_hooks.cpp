/*
 * Builds the concrete pieces that install_alert_hooks hands to the main object. An updater wrapper
 * sits over zu_update_t. An outcome object reflects update results in the tray, about box, status
 * bar and journal. An alerts object forwards session, autostart, tray, updater and pop-up calls to
 * free functions and the tray. The updater wrapper is shared by the main object and the alerts
 * object, so the signals wired by init_updater_signals belong to the same zu_update_t the main
 * object starts and stops.
 */
#include "zulan/alert_hooks.h"

#include "common/glade_xml.h"
#include "common/zu_values.h"
#include "zulan/main_handlers.h"
#include "zulan/ravlo_bases.h"
#include "zulan/updater.h"
#include "zulan/updater_signals.h"
#include "zulan/zu_main.h"
#include "zulan/zu_notify.h"
#include "zulan/zu_panel.h"
#include "zulan/zu_parts.h"
#include "zulan/zu_session.h"
#include "zulan/zu_tray.h"
#include "zulan/zu_update.h"

#include <boost/make_shared.hpp>
#include <boost/signals2/signal.hpp>

#include <functional>
#include <memory>
#include <string>

namespace zu {

namespace {

// The updater launcher seen through the main object's interface. What is given to it
// runs from the launcher's first slots, before what the alert pieces give the launcher
// itself (the animations, the tray).
class updater_part_t : public updater_if {
public:
  updater_part_t() {
    // Each launcher signal is relayed through one slot into the wrapper's own signal. Slots added
    // later with on_started or on_finished all run inside that relay, in the order they were
    // connected.
    update.started_signal.connect([this] { started_(); });
    update.finished_signal.connect([this] { finished_(); });
  }
  // The int is cast straight to zu_update_t::update_mode_t, so callers must pass a value of that
  // enumeration.
  void start(int mode) override { update.start(zu_update_t::update_mode_t(mode)); }
  void stop() override { update.stop(); }
  bool active() const override { return update.active(); }
  void on_started(const std::function<void()>& slot) override { started_.connect(slot); }
  void on_finished(const std::function<void()>& slot) override { finished_.connect(slot); }

  zu_update_t update;

private:
  boost::signals2::signal<void()> started_;
  boost::signals2::signal<void()> finished_;
};

// Serves both as the session-die handler and as the tray's quit action, passing null for both
// arguments.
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
    // The stored bases timestamp is turned into a time and then a state. Only state_fresh gives
    // true.
    return ravlo_bases::get_state(ravlo_bases::get_time(values::bases_timestamp())) == ravlo_bases::state_fresh;
  }

private:
  zu_main_t& app_;
};

// The alert pieces of the panel over the main object and its form.
class alert_part_t : public alerts_if {
public:
  // Holding the updater shared keeps the zu_update_t alive as long as either this object or the
  // main object holds it.
  alert_part_t(zu_main_t& app, boost::shared_ptr<updater_part_t> updater) : app_(app), updater_(std::move(updater)) {}

  void start_session() override { zu::start_session(); }
  void finish_session() override { zu::finish_session(); }
  void add_autostart() override { zu::add_autostart(); }
  void connect_tray_menu() override {
    zu_main_t& app = app_;
    tray_actions_t actions;
    // The tray actions capture the main object by reference, so it must outlive the tray menu's
    // connections.
    actions.show = [&app] { app.show(); };
    actions.hide = [&app] { app.hide(); };
    actions.update = &tray_update_activate;
    actions.guard = &tray_guard_activate;
    actions.quit = &quit_panel;
    zu::connect_tray_menu(app.xml()->get_xml_form(), *tray(), actions);
  }
  void init_updater_signals() override {
    // Wires the launcher inside updater_ to the "updater_img" widget and the tray, with a new
    // outcome object bound to the main object.
    zu::init_updater_signals(updater_->update, app_.xml()->get("updater_img"), *tray(),
                             boost::make_shared<panel_updater_outcome_t>(app_));
  }
  void start_updater() override { zu::start_updater(app_.xml()->get("button7")); }
  void set_tray(GdkPixbuf* picture, const std::string& tooltip) override {
    tray()->set_pixbuf(picture);
    tray()->set_tooltip(tooltip);
  }
  bool tray_embedded() override { return tray()->embedded(); }
  // Each pop-up keeps itself open until it is answered or released.
  void show_threat(const std::string& text) override { zu_notify_t popup(text); }
  // The pop-up object made in show_threat ends with that call, so a release goes by id through the
  // static hide.
  void release_threat(int id) override { zu_notify_t::hide(id); }

private:
  zu_main_t& app_;
  boost::shared_ptr<updater_part_t> updater_;
};

}  // namespace

void install_alert_hooks(zu_main_t& app) {
  // The die handler is set before the pieces are installed, so losing the session quits the panel
  // from the start.
  set_session_die_handler(&quit_panel);
  boost::shared_ptr<updater_part_t> updater = boost::make_shared<updater_part_t>();
  // The same updater goes to the main object and to the alerts, so every start, stop and signal
  // concerns one launcher.
  app.set_updater(updater);
  app.set_alerts(boost::make_shared<alert_part_t>(app, updater));
}

}  // namespace zu
