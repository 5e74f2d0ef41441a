/*
 * Builds the scanner form's two pages, the scan results page and the scanner panel, as
 * function-local statics on their first call. It also registers the scanner front-end's pages
 * interface and a scan results part with the main object. The peer classes here hold no state:
 * each call reaches the pages through the namespace-level accessors sc_results(), sc_panel(),
 * results() and scanner_api() at the moment it runs. Both pages are built on the form of the
 * "Scanner Panel" component and are kept until the program ends.
 */
#include "panel/scan_parts.h"

#include "common/do_main_iteraction.h"
#include "common/glade_xml.h"
#include "common/guarded.h"
#include "common/zu_error.h"
#include "common/zu_log.h"
#include "results/file_result.h"
#include "results/results.h"
#include "results/results_part.h"
#include "results/sc_results.h"
#include "scanner/sc_panel.h"
#include "scanner/scanner_api.h"
#include "scanner/scanner_pages.h"
#include "zulan/component.h"
#include "panel/panel_parts.h"
#include "panel/zu_file_actions.h"
#include "zulan/zu_globals.h"
#include "zulan/zu_main.h"
#include "zulan/zu_parts.h"
#include "zulan/zu_sound.h"

#include <boost/make_shared.hpp>
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

namespace zu {

namespace {

const glade_xml_t* form_of(const char* name) { return loaded_component(name).xml(); }

class panel_sc_results_peers_t : public sc_results_peers_if {
public:
  bool scan_active() override { return scanner_api()->scan_active(); }
  int scan_time() override { return scanner_api()->get_time(); }
  std::string exit_status() override { return scanner_api()->get_exit_status(); }
  void pause() override { scanner_api()->pause(); }
  void cont() override { scanner_api()->cont(); }
  void restart() override { scanner_api()->restart(); }
  // Cure, move and remove go to the zu_actions free functions, whose tallies take_action_paths
  // reads and clears.
  void cure(file_result_t& result) override { zu_actions::cure(result); }
  void move(file_result_t& result) override { zu_actions::move(result); }
  void remove(file_result_t& result) override { zu_actions::remove(result); }
  sc_action_paths_t take_action_paths() override {
    zu_actions::action_stats_t const taken = zu_actions::get_and_clear_stats();
    return {taken.cured, taken.moved, taken.removed};
  }
  void results_add_new(const file_result_t& result, bool select) override { results()->add_new(result, select); }
  void set_scanner_scanned(unsigned count) override { results()->set_scanner_scanned(count); }
  void show_modes_panel(bool show) override { sc_panel()->show_modes_panel(show); }
  void journal_write(const std::string& source, notify::notify_id kind, const std::string& text) override {
    // Journal entries go to whichever journal the main object holds.
    zu_main()->journal().write(source, kind, text);
  }
  GtkWindow* main_window() override { return zu::main_window(); }
};

class panel_sc_panel_peers_t : public sc_panel_peers_if {
public:
  // Called only for its side effect: the first call builds the static scan results page.
  void make_results_page() override { sc_results(); }
  int number_of_notifies() override { return sc_results()->number_of_notifies(); }
  void scan(const std::vector<std::string>& paths, bool automatic, bool root) override {
    scanner_api()->scan(paths, automatic, root);
  }
  void cont() override { scanner_api()->cont(); }
  void journal_write(const std::string& source, notify::notify_id kind, const std::string& text) override {
    zu_main()->journal().write(source, kind, text);
  }
  GtkWindow* main_window() override { return zu::main_window(); }
};

// The scanner front-end's way to the pages. Each call is guarded: one page failing must
// not keep a result from the others.
class panel_scanner_pages_t : public scanner_pages_if {
public:
  void journal_write(const std::string& source, notify::notify_id kind, const std::string& text) override {
    zu_main()->journal().write(source, kind, text);
  }
  void play_sound(notify::notify_id kind) override {
    guarded("scanner: sound", [kind] { zu_sound_t::instance()->play(kind); });
  }
  void do_pending_events() override { do_main_iteraction_t::instance().do_all(); }
  void set_status(const std::string& text) override {
    guarded("scanner: status", [&] { sc_results()->set_status(text); });
  }
  void set_sensitive(bool sensitive) override {
    guarded("scanner: page", [&] { sc_results()->set_sensitive(sensitive); });
  }
  void add_result(const file_result_t& result, const std::vector<report::entry_t>& entries) override {
    guarded("scanner: scan results", [&] { sc_results()->add(result, entries); });
  }
  void set_progress(double fraction) override {
    guarded("scanner: progress", [&] { sc_results()->set_progress(fraction); });
  }
  void scanner_finished() override {
    guarded("scanner: finished", [] { sc_results()->scanner_finished(); });
  }
  void scanner_terminated() override {
    guarded("scanner: terminated", [] { sc_results()->scanner_terminated(); });
  }
  void add_new_result(const file_result_t& result) override {
    guarded("scanner: results", [&] { results()->add_new(result, true); });
  }
  void save_scanner_scanned() override {
    guarded("scanner: results", [] { results()->save_scanner_scanned(); });
  }
  void show_modes_panel(bool show) override {
    guarded("scanner: page", [show] { sc_panel()->show_modes_panel(show); });
  }
  // The action takes a non-const result, so it works on a copy and the caller's result is left as
  // it was. Unlike the guarded calls above, an exception here reaches the scanner front-end.
  void apply_action(const file_result_t& result) override {
    file_result_t acted = result;
    zu_actions::apply_action_by_name(acted, zu_actions::get_action_name_from_virus_type(acted.virus_type));
  }
};

// The scan results page as the panel core sees it (the status panel counts its rows).
class sc_results_part_t : public results_if {
public:
  int number_of_notifies() override { return sc_results()->number_of_notifies(); }
  // A file monitor report is read from its archive into a file result and then added exactly as
  // add_result does.
  void add_report(const std::string& archive) override { add_result(read_file_report(archive)); }
  void add_result(const file_result_t& result) override { sc_results()->add(result); }
  void save_now() override { sc_results()->save_now(); }
};

}  // namespace

// Built on the first call. If form_of or the constructor throws, the static stays unbuilt and the
// next call tries again, as the language runs a static's initialiser again after it fails.
sc_results_t* sc_results() {
  static sc_results_t page(form_of("Scanner Panel"),
                           boost::shared_ptr<sc_results_peers_if>(new panel_sc_results_peers_t));
  return &page;
}

// Shares the "Scanner Panel" form with the scan results page; either may be built first.
sc_panel_t* sc_panel() {
  static sc_panel_t page(form_of("Scanner Panel"), boost::shared_ptr<sc_panel_peers_if>(new panel_sc_panel_peers_t));
  return &page;
}

// Registers the stateless scanner pages interface and the scan results part. Neither builds a
// page; each page waits for the first call that reaches it.
void install_scan_parts(zu_main_t& app) {
  set_scanner_pages(boost::shared_ptr<scanner_pages_if>(new panel_scanner_pages_t));
  app.set_sc_results(boost::make_shared<sc_results_part_t>());
}

}  // namespace zu
