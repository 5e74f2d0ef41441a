// The composition: the one place that knows every page and the core together.
//
// How a page joins the panel:
//  - The page is a target of its own folder (zu_<page>_gtk). It links what lies below it
//    (the support libraries, models, the core where it needs it), never this folder;
//    the link check keeps it so.
//  - Everything the page needs from outside itself is one narrow interface of its own,
//    taken at construction: results_peers_if, quarantine_peers_if, journal_peers_if,
//    settings_peers_if, sc_results_peers_if, sc_panel_peers_if. Tests hand the page one
//    hand-written fake of it.
//  - Here the panel's implementation of those peers is written over the main object and
//    the other pages, and the page is built with it on its component's form once
//    start-up has loaded that form (panel_composition_t::component_ready).
//  - What the core asks of a page goes through the core's interfaces in
//    zulan/zu_parts.h; the page's part is registered with the main object here, before
//    start-up runs.
#include "panel/panel_parts.h"

#include "common/glade_xml.h"
#include "common/glib_ptr.h"
#include "common/zu_conf.h"
#include "common/zu_dialogs.h"
#include "common/zu_error.h"
#include "common/zu_glade_handlers.h"
#include "common/zu_switcher.h"
#include "common/zu_values.h"
#include "journal/journal_part.h"
#include "journal/journal_peers.h"
#include "quarantine/quarantine_peers.h"
#include "quarantine/zu_quarantine.h"
#include "results/file_result.h"
#include "results/results.h"
#include "results/results_part.h"
#include "results/results_peers.h"
#include "results/sc_results.h"
#include "scanner/scanner_api.h"
#include "settings/crontab.h"
#include "zulan/component.h"
#include "zulan/guard_api.h"
#include "panel/scan_parts.h"
#include "panel/settings_part.h"
#include "panel/zu_file_actions.h"
#include "zulan/zu_globals.h"
#include "zulan/zu_main.h"
#include "zulan/zu_panel.h"
#include "zulan/zu_parts.h"
#include "zulan/zu_sound.h"

#include <boost/make_shared.hpp>
#include <gtk/gtk.h>
#include <libintl.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace zu {

namespace {

// The scanner front-end, built at its first use: it needs the panel settings that
// start-up loads.
class scanner_part_t : public scanner_if {
public:
  void add_to_current_scan(const std::vector<std::string>& items) override {
    if (!items.empty()) scanner_api()->add_to_current_scan(items);
  }
  int get_status() override { return scanner_api()->get_status(); }
  std::string get_status_str() override { return scanner_api()->get_status_str(); }
  bool scan_active() override { return scanner_api()->scan_active(); }
  void scan(const std::vector<std::string>& paths, bool automatic, bool root) override {
    scanner_api()->scan(paths, automatic, root);
  }
  void terminate() override { scanner_api()->terminate(); }
  void update_settings() override { scanner_api()->update_settings(); }
};

// The Results page as the core sees it.
class results_late_t : public results_if {
public:
  int number_of_notifies() override { return part().number_of_notifies(); }
  void add_report(const std::string& archive) override { part().add_report(archive); }
  void add_result(const file_result_t& result) override { part().add_result(result); }
  void save_now() override { part().save_now(); }

private:
  static results_part_t& part() {
    // The page lives as long as the process: the part only borrows it.
    static results_part_t part(boost::shared_ptr<results_t>(results(), [](results_t*) {}));
    return part;
  }
};

// The Quarantine page's peers in the panel: the user's quarantine directory, the panel
// settings, the file-monitor client, the journal, the Results page, and dialogs over
// the main window.
class panel_quarantine_peers_t : public quarantine_peers_if {
public:
  std::string quarantine_path() override { return values::quarantine(); }
  bool limits(int& days, unsigned& size) override {
    const zu_conf_t* conf = zu_main()->conf();
    if (conf == nullptr) return false;
    days = conf->quarantine_timeout;
    size = static_cast<unsigned>(std::max(conf->quarantine_size, 0));
    return true;
  }
  void exclude(const std::string& path) override {
    if (guard_api()->get_status() == guard_api_t::status_running) guard_api()->exclude(path);
  }
  void journal_write(const std::string& source, notify::notify_id kind, const std::string& text) override {
    zu_main()->journal().write(source, kind, text);
  }
  void add_restored(const file_result_t& result) override { zu_main()->results().add_result(result); }
  std::string choose_original(const std::string& name) override {
    GtkWidget* dialog = gtk_file_chooser_dialog_new(gettext("Choose File"), main_window(), GTK_FILE_CHOOSER_ACTION_SAVE,
                                                    GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL, GTK_STOCK_OPEN,
                                                    GTK_RESPONSE_ACCEPT, nullptr);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), name.c_str());
    std::string chosen;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
      const gchar_ptr file(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
      if (file != nullptr) chosen = file.get();
    }
    gtk_widget_destroy(dialog);
    return chosen;
  }
  std::string choose_directory() override { return zu_gtk_choose_path("", 2); }
  bool ask_remove(const std::string& question, const std::string& details) override {
    return zu_utils::ask_dialog_ext(question, details, false, main_window());
  }
  bool ask_replace(const std::string& question) override {
    return zu_utils::ask_dialog(question, false, main_window());
  }
};

// The file actions show what they did on the Results page and the scan results page.
class actions_env_t : public zu_actions::panel_env_t {
public:
  void results_add_new(const file_result_t& result) override { results()->add_new(result, true); }
  void sc_results_add(const file_result_t& result) override { sc_results()->add(result); }
};

// The journal's peers in the panel: the panel settings, the sound player with the
// settings window's sounds table, and the main window.
class panel_journal_peers_t : public journal_peers_if {
public:
  bool notify_enabled() override {
    const zu_conf_t* conf = zu_main()->conf();
    return conf != nullptr && conf->notify;
  }
  int notify_timeout() override {
    const zu_conf_t* conf = zu_main()->conf();
    return conf != nullptr ? conf->notify_timeout : 0;
  }
  bool shows_popup(notify::notify_id kind) override {
    const notify::notify_map_t& table = zu_sound_t::instance()->get_notify_map();
    const auto found = table.find(kind);
    return found != table.end() && found->second.get<1>();
  }
  void play_sound(notify::notify_id kind) override { zu_sound_t::instance()->play(kind); }
  void set_status_text(const std::string& text) override { zu_panel()->set_status_text(text); }
  void show_journal_page() override { zu_main()->switch_component("Journal"); }
};

// The form of the Journal page, loaded at the first entry should that come before
// start-up loads it.
const glade_xml_t* journal_form() {
  component_t* component = zu_main()->component("Journal");
  if (component != nullptr && !component->inited()) zu_main()->init_component("Journal");
  // A form that failed to load is logged by init_component and refused here.
  return loaded_component("Journal").xml();
}

// Builds each page as start-up loads its form.
class panel_composition_t : public composition_if {
public:
  explicit panel_composition_t(boost::shared_ptr<journal_part_t> journal) : journal_(std::move(journal)) {}

  void component_ready(const std::string& name) override {
    if (name == "Journal") journal_->page();
    if (name == "Quarantine") quarantine();
    // The scanner page lets the scanner run as it is built, so its child starts here.
    if (name == "Scanner Panel") sc_panel();
    if (name == "Results") results();
    if (name == "Settings") build_settings_window();
  }
  void add_default_schedule() override { add_default_crontab_updater(*panel_settings_peers()); }

private:
  boost::shared_ptr<journal_part_t> journal_;
};

}  // namespace

component_t& loaded_component(const char* name) {
  component_t* component = zu_main()->component(name);
  if (component == nullptr || !component->inited())
    throw zu_error_t("", std::string("the page is not loaded yet: ") + name);
  return *component;
}

results_t* results() {
  static active_t active;
  switcher_t guard(active, active);
  static results_t* const page = [] {
    // Lives as long as the process, like the form it is built on.
    return new results_t(loaded_component("Results").xml(), panel_results_peers());
  }();
  return page;
}

GtkWindow* main_window() {
  try {
    glade_xml_t* xml = zu_main()->xml();
    return xml != nullptr ? GTK_WINDOW(xml->get("window1")) : nullptr;
  } catch (const std::exception&) {
    return nullptr;
  }
}

zu_quarantine_t* quarantine() {
  static active_t active;
  switcher_t guard(active, active);
  static zu_quarantine_t* const page = [] {
    component_t& component = loaded_component("Quarantine");
    // Lives as long as the process, like the form it is built on.
    return new zu_quarantine_t(component.xml(), component.get_main_widget(),
                               boost::shared_ptr<quarantine_peers_if>(new panel_quarantine_peers_t));
  }();
  return page;
}

void install_panel_parts(zu_main_t& app) {
  auto const journal =
      boost::make_shared<journal_part_t>(&journal_form, boost::shared_ptr<journal_peers_if>(new panel_journal_peers_t));
  app.set_journal(journal);
  app.set_scanner(boost::make_shared<scanner_part_t>());
  app.set_results(boost::make_shared<results_late_t>());
  app.set_settings(make_settings_part());
  zu_actions::set_environment(boost::shared_ptr<zu_actions::actions_env_if>(new actions_env_t));
  install_scan_parts(app);
  app.set_composition(boost::make_shared<panel_composition_t>(journal));
}

}  // namespace zu
