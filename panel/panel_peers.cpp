/*
 * Implements each narrow peer interface that the pages, the scanner front-end and the file actions
 * take at construction, each over the panel_parts_t it is handed. A peer keeps only a reference to
 * the composition and reaches other pages through its accessors at the moment of the call. So a
 * page a peer names is built on that first use, or zu_error_t is thrown while its form is not
 * loaded. Every journal write goes through panel_parts_t::write_journal, which moves the entry to
 * the GTK thread. The make_* functions wrap each peer in a boost::shared_ptr: the composition's
 * constructor calls the scanner-pages, settings and actions ones, and its page factories call the
 * rest.
 */
#include "panel/panel_peers.h"

#include "common/do_main_iteraction.h"
#include "common/glib_ptr.h"
#include "common/guarded.h"
#include "common/zu_conf.h"
#include "common/zu_dialogs.h"
#include "common/zu_glade_handlers.h"
#include "common/zu_su.h"
#include "common/zu_utils.h"
#include "common/zu_values.h"
#include "journal/journal_peers.h"
#include "panel/panel_parts.h"
#include "panel/zu_file_actions.h"
#include "quarantine/quarantine_peers.h"
#include "results/file_result.h"
#include "results/results.h"
#include "results/results_peers.h"
#include "results/sc_results.h"
#include "scanner/console_scanner.h"
#include "scanner/sc_panel.h"
#include "scanner/scanner_api.h"
#include "scanner/scanner_pages.h"
#include "settings/settings_peers.h"
#include "zulan/guard_api.h"
#include "zulan/hq_mode.h"
#include "zulan/page_names.h"
#include "zulan/zu_agent.h"
#include "zulan/zu_globals.h"
#include "zulan/zu_main.h"
#include "zulan/zu_panel.h"
#include "zulan/zu_parts.h"
#include "zulan/zu_sound.h"

#include <gtk/gtk.h>
#include <libintl.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zu {

namespace {

// The Quarantine page's peers: the user's quarantine directory, the panel settings, the
// file-monitor client, the journal, the Results page, and dialogs over the main window.
class panel_quarantine_peers_t : public quarantine_peers_if {
public:
  explicit panel_quarantine_peers_t(panel_parts_t& parts) : parts_(parts) {}

  std::string quarantine_path() override { return values::quarantine(); }
  // Returns false and leaves both outputs untouched while the panel settings are not loaded. A
  // negative configured size is clamped to 0 before the unsigned cast, so -5 gives 0 rather than a
  // huge size.
  bool limits(int& days, unsigned& size) override {
    const zu_conf_t* conf = parts_.app().conf();
    if (conf == nullptr) return false;
    days = conf->quarantine_timeout;
    size = static_cast<unsigned>(std::max(conf->quarantine_size, 0));
    return true;
  }
  // The exclusion is sent only while the file monitor reports it is running; in any other state
  // the call does nothing and keeps no record of the path.
  void exclude(const std::string& path) override {
    if (guard_api()->get_status() == guard_api_t::status_running) guard_api()->exclude(path);
  }
  void journal_write(const std::string& source, notify::notify_id kind, const std::string& text) override {
    parts_.write_journal(source, kind, text);
  }
  // A restored file goes to the Results page, selected; this builds the page if start-up has not,
  // and throws while its form is not loaded.
  void add_restored(const file_result_t& result) override { parts_.results().add_new(result, true); }
  std::string choose_original(const std::string& name) override {
    // A save-mode chooser lets the user type a new name, prefilled with `name`. It is modal over
    // the main window, or has no parent while that form is not loaded.
    GtkWidget* dialog = gtk_file_chooser_dialog_new(gettext("Choose File"), parts_.main_window(),
                                                    GTK_FILE_CHOOSER_ACTION_SAVE, GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL,
                                                    GTK_STOCK_OPEN, GTK_RESPONSE_ACCEPT, nullptr);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), name.c_str());
    std::string chosen;
    // Cancel, or closing the dialog, skips the copy, so an empty string comes back for no choice;
    // a null filename (no local path) gives the same.
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
      // GTK allocates the filename it returns; gchar_ptr holds it while it is copied into
      // `chosen`.
      const gchar_ptr file(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
      if (file != nullptr) chosen = file.get();
    }
    // gtk_dialog_run only returns the response, so the dialog is destroyed here on every path.
    gtk_widget_destroy(dialog);
    return chosen;
  }
  std::string choose_directory() override { return zu_gtk_choose_path("", 2); }
  bool ask_remove(const std::string& question, const std::string& details) override {
    return zu_utils::ask_dialog_ext(question, details, false, parts_.main_window());
  }
  bool ask_replace(const std::string& question) override {
    return zu_utils::ask_dialog(question, false, parts_.main_window());
  }

private:
  panel_parts_t& parts_;
};

// The file actions' environment: the panel settings and journal, both result pages, and
// the actions' own cure scanner.
class panel_actions_env_t : public zu_actions::actions_env_if {
public:
  explicit panel_actions_env_t(panel_parts_t& parts) : parts_(parts) {}

  // Dereferenced without a check: a caller must reach this only after start-up has loaded the
  // panel settings.
  const zu_conf_t& conf() override { return *parts_.app().conf(); }
  void journal_write(const std::string& source, notify::notify_id kind, const std::string& text) override {
    parts_.write_journal(source, kind, text);
  }
  void results_add_new(const file_result_t& result) override { parts_.results().add_new(result, true); }
  // Reaching the scan results page builds it on first use, on the scanner form.
  void sc_results_add(const file_result_t& result) override { parts_.sc_results().add(result); }
  // One scan of `path` followed by end(), in that order, on the scanner the file actions own;
  // nothing here catches a failure of either call.
  void cure_scan(const std::string& path) override {
    console_scanner_t& scanner = parts_.actions().cure_scanner();
    scanner.scan(path);
    scanner.end();
  }

private:
  panel_parts_t& parts_;
};

// The journal's peers: the panel settings, the sound player with the settings window's
// sounds table, the status panel and the main window.
class panel_journal_peers_t : public journal_peers_if {
public:
  explicit panel_journal_peers_t(panel_parts_t& parts) : parts_(parts) {}

  // With the settings not loaded, notifications count as off and their timeout as 0.
  bool notify_enabled() override {
    const zu_conf_t* conf = parts_.app().conf();
    return conf != nullptr && conf->notify;
  }
  int notify_timeout() override {
    const zu_conf_t* conf = parts_.app().conf();
    return conf != nullptr ? conf->notify_timeout : 0;
  }
  // Looks the kind up in the sound player's notify table, which the settings window fills through
  // sound_table. A kind missing from the table shows no popup; otherwise element 1 of the entry's
  // tuple decides.
  bool shows_popup(notify::notify_id kind) override {
    const notify::notify_map_t& table = zu_sound_t::instance()->get_notify_map();
    const auto found = table.find(kind);
    return found != table.end() && found->second.get<1>();
  }
  void play_sound(notify::notify_id kind) override { zu_sound_t::instance()->play(kind); }
  void set_status_text(const std::string& text) override { zu_panel()->set_status_text(text); }
  void show_journal_page() override { parts_.app().switch_component(page_name::journal); }

private:
  panel_parts_t& parts_;
};

// The scan results page's peers. Scan state and control go to the scanner front-end, which
// scanner() builds on first call or throws for before the settings load. Cure, move and remove go
// to the file actions.
class panel_sc_results_peers_t : public sc_results_peers_if {
public:
  explicit panel_sc_results_peers_t(panel_parts_t& parts) : parts_(parts) {}

  bool scan_active() override { return parts_.scanner().scan_active(); }
  int scan_time() override { return parts_.scanner().get_time(); }
  std::string exit_status() override { return parts_.scanner().get_exit_status(); }
  void pause() override { parts_.scanner().pause(); }
  void cont() override { parts_.scanner().cont(); }
  void restart() override { parts_.scanner().restart(); }
  void cure(file_result_t& result) override { parts_.actions().cure(result); }
  void move(file_result_t& result) override { parts_.actions().move(result); }
  void remove(file_result_t& result) override { parts_.actions().remove(result); }
  // Reads the file actions' tallies and clears them in the same call, so each one is reported
  // once; the next call sees only what came after this one.
  sc_action_paths_t take_action_paths() override {
    zu_actions::action_stats_t const taken = parts_.actions().get_and_clear_stats();
    return {taken.cured, taken.moved, taken.removed};
  }
  void results_add_new(const file_result_t& result, bool select) override { parts_.results().add_new(result, select); }
  void set_scanner_scanned(unsigned count) override { parts_.results().set_scanner_scanned(count); }
  void show_modes_panel(bool show) override { parts_.sc_panel().show_modes_panel(show); }
  void journal_write(const std::string& source, notify::notify_id kind, const std::string& text) override {
    parts_.write_journal(source, kind, text);
  }
  GtkWindow* main_window() override { return parts_.main_window(); }

private:
  panel_parts_t& parts_;
};

// The scanner panel's peers: scanning through the front-end, and its row count and building
// through the scan results page on the same form.
class panel_sc_panel_peers_t : public sc_panel_peers_if {
public:
  explicit panel_sc_panel_peers_t(panel_parts_t& parts) : parts_(parts) {}

  // Called only for its side effect: the accessor builds the scan results page on the scanner form
  // when it is not built yet.
  void make_results_page() override { parts_.sc_results(); }
  int number_of_notifies() override { return parts_.sc_results().number_of_notifies(); }
  void scan(const std::vector<std::string>& paths, bool automatic, bool root) override {
    parts_.scanner().scan(paths, automatic, root);
  }
  void cont() override { parts_.scanner().cont(); }
  void journal_write(const std::string& source, notify::notify_id kind, const std::string& text) override {
    parts_.write_journal(source, kind, text);
  }
  GtkWindow* main_window() override { return parts_.main_window(); }

private:
  panel_parts_t& parts_;
};

// The scanner front-end's way to the pages. Each call is guarded: one page failing must
// not keep a result from the others.
class panel_scanner_pages_t : public scanner_pages_if {
public:
  explicit panel_scanner_pages_t(panel_parts_t& parts) : parts_(parts) {}

  void journal_write(const std::string& source, notify::notify_id kind, const std::string& text) override {
    parts_.write_journal(source, kind, text);
  }
  void play_sound(notify::notify_id kind) override {
    guarded("scanner: sound", [kind] { zu_sound_t::instance()->play(kind); });
  }
  // Lets do_main_iteraction_t run what it has pending, so the scanner front-end can keep the
  // window responsive during long work.
  void do_pending_events() override { do_main_iteraction_t::instance().do_all(); }
  void set_status(const std::string& text) override {
    guarded("scanner: status", [&] { parts_.sc_results().set_status(text); });
  }
  void set_sensitive(bool sensitive) override {
    guarded("scanner: page", [&] { parts_.sc_results().set_sensitive(sensitive); });
  }
  void add_result(const file_result_t& result, const std::vector<report::entry_t>& entries) override {
    guarded("scanner: scan results", [&] { parts_.sc_results().add(result, entries); });
  }
  void set_progress(double fraction) override {
    guarded("scanner: progress", [&] { parts_.sc_results().set_progress(fraction); });
  }
  void scanner_finished() override {
    guarded("scanner: finished", [this] { parts_.sc_results().scanner_finished(); });
  }
  void scanner_terminated() override {
    guarded("scanner: terminated", [this] { parts_.sc_results().scanner_terminated(); });
  }
  void add_new_result(const file_result_t& result) override {
    guarded("scanner: results", [&] { parts_.results().add_new(result, true); });
  }
  void save_scanner_scanned() override {
    guarded("scanner: results", [this] { parts_.results().save_scanner_scanned(); });
  }
  void show_modes_panel(bool show) override {
    guarded("scanner: page", [this, show] { parts_.sc_panel().show_modes_panel(show); });
  }
  // The action takes a non-const result, so it works on a copy and nothing reaches the caller's
  // result; the action's name follows from the virus type. Unlike the calls above it is not
  // guarded, so an exception from the action reaches the scanner front-end.
  void apply_action(const file_result_t& result) override {
    file_result_t acted = result;
    zu_actions::file_actions_t& actions = parts_.actions();
    actions.apply_action_by_name(acted, actions.get_action_name_from_virus_type(acted.virus_type));
  }
  // Asked of the agent client at each call, not cached.
  bool hq_mode() override { return agent()->get_hq_mode(); }

private:
  panel_parts_t& parts_;
};

// The tool runs with the options after its usual command, which is then restored for
// the next start.
void start_agent_config(const std::string& options) {
  // The options are appended with no separator, so `options` must bring its own leading space. The
  // usual command is put back whether start() returns or throws, so options never pile up across
  // starts.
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

// The settings window's peers: the journal, the sound player, the status panel, the
// modal chooser and error box, and the agent configuration tool.
class panel_settings_peers_t : public settings_peers_if {
public:
  explicit panel_settings_peers_t(panel_parts_t& parts) : parts_(parts) {}

  void journal_write(const std::string& source, notify::notify_id kind, const std::string& text) override {
    parts_.write_journal(source, kind, text);
  }
  void play_file(const std::string& file) override { zu_sound_t::instance()->play_file(file); }
  // Re-initialises the sound player with the program's arguments and the new table; shows_popup
  // and play_sound read from the table given here.
  void sound_table(const zu_sound_t::table_source_t& table) override {
    zu_sound_t::instance()->init(params::argc, params::argv, table);
  }
  std::string choose_path(const std::string& initial, int kind) override { return zu_gtk_choose_path(initial, kind); }
  void set_status_text(const std::string& text) override { zu_panel()->set_status_text(text); }
  // Qualified with zu:: so the call reaches the free function above rather than this member.
  void start_agent_config(const std::string& options) override { zu::start_agent_config(options); }
  void show_warning(const std::string& text) override { zu_utils::show_warning(text); }

private:
  panel_parts_t& parts_;
};

}  // namespace

boost::shared_ptr<journal_peers_if> make_journal_peers(panel_parts_t& parts) {
  return boost::shared_ptr<journal_peers_if>(new panel_journal_peers_t(parts));
}

boost::shared_ptr<quarantine_peers_if> make_quarantine_peers(panel_parts_t& parts) {
  return boost::shared_ptr<quarantine_peers_if>(new panel_quarantine_peers_t(parts));
}

// Needs no composition: it hands the client the agent and guard_api accessor functions themselves,
// so each is reached when the client calls it.
boost::shared_ptr<results_peers_if> make_results_peers() {
  return boost::shared_ptr<results_peers_if>(new client_results_peers_t(&agent, &guard_api));
}

boost::shared_ptr<sc_results_peers_if> make_sc_results_peers(panel_parts_t& parts) {
  return boost::shared_ptr<sc_results_peers_if>(new panel_sc_results_peers_t(parts));
}

boost::shared_ptr<sc_panel_peers_if> make_sc_panel_peers(panel_parts_t& parts) {
  return boost::shared_ptr<sc_panel_peers_if>(new panel_sc_panel_peers_t(parts));
}

boost::shared_ptr<scanner_pages_if> make_scanner_pages(panel_parts_t& parts) {
  return boost::shared_ptr<scanner_pages_if>(new panel_scanner_pages_t(parts));
}

boost::shared_ptr<settings_peers_if> make_settings_peers(panel_parts_t& parts) {
  return boost::shared_ptr<settings_peers_if>(new panel_settings_peers_t(parts));
}

boost::shared_ptr<zu_actions::actions_env_if> make_actions_env(panel_parts_t& parts) {
  return boost::shared_ptr<zu_actions::actions_env_if>(new panel_actions_env_t(parts));
}

}  // namespace zu
