#pragma once

#include "zulan/zu_parts.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>

#include <memory>
#include <string>
#include <vector>

typedef struct _GtkWindow GtkWindow;

namespace zu_actions {
class file_actions_t;
}

namespace zu {

class component_resources_t;
class component_t;
class journal_t;
class results_t;
class sc_panel_t;
class sc_results_t;
class scanner_api_t;
class scanner_pages_if;
class settings_peers_if;
class settings_t;
class zu_main_t;
class zu_quarantine_t;

// The composition: the one object that knows every page and the core together (how a
// page joins the panel is written at the head of panel_parts.cpp). It owns each page,
// built by one factory on its form once start-up has loaded that, and the scanner
// front-end and the file actions; it hands them out by reference. The main object owns
// it once install_panel_parts has registered it. GTK thread only.
class panel_parts_t : public composition_if, public boost::enable_shared_from_this<panel_parts_t> {
public:
  explicit panel_parts_t(zu_main_t& app);
  ~panel_parts_t() override;
  panel_parts_t(const panel_parts_t&) = delete;
  panel_parts_t& operator=(const panel_parts_t&) = delete;

  // Builds the page of a component whose form start-up has just loaded (with the first
  // one, the scanner front-end too); throws zu_error_t for a name no page is built on.
  std::vector<component_resources_t> components() override;
  void component_ready(const std::string& name) override;
  void add_default_schedule() override;

  // The names of the components a page is built on, one builder each.
  static std::vector<std::string> page_names();

  // Each page, built at the first call when start-up has not built it yet; each throws
  // zu_error_t while the page's form is not loaded, and when its construction asks for
  // itself. The Journal page loads its form itself, as the first entry may come first.
  journal_t& journal();
  results_t& results();
  sc_results_t& sc_results();
  sc_panel_t& sc_panel();
  zu_quarantine_t& quarantine();
  settings_t& settings_window();
  // The scanner front-end on the panel settings; throws zu_error_t while start-up has not
  // loaded them.
  scanner_api_t& scanner();
  zu_actions::file_actions_t& actions();

  // The journal as the panel writes to it, from any thread: the entry crosses to the GTK
  // thread here, once, and the Journal page shows it there (built first should start-up
  // not have built it yet). The core's journal is this too.
  void write_journal(const std::string& source, notify::notify_id kind, const std::string& text);

  zu_main_t& app() const { return app_; }
  // The main window, to be the parent of the pages' dialogs; null while its form is not
  // loaded.
  GtkWindow* main_window() const;

private:
  // Builds `page` with `make` unless it is built; refuses a page whose construction asks
  // for itself.
  template <class Page, class Make>
  Page& built(std::unique_ptr<Page>& page, const char* name, Make make);
  void build_front_ends();

  zu_main_t& app_;
  // The peers shared by more than one page or front-end.
  boost::shared_ptr<scanner_pages_if> scanner_pages_;
  boost::shared_ptr<settings_peers_if> settings_peers_;
  std::unique_ptr<zu_actions::file_actions_t> actions_;
  boost::shared_ptr<scanner_api_t> scanner_;
  // The pages, in the order start-up loads their forms; declared after what their peers
  // reach, so that they go first.
  std::unique_ptr<journal_t> journal_;
  std::unique_ptr<zu_quarantine_t> quarantine_;
  std::unique_ptr<sc_results_t> sc_results_;
  std::unique_ptr<sc_panel_t> sc_panel_;
  std::unique_ptr<results_t> results_;
  std::unique_ptr<settings_t> settings_;
  std::vector<std::string> building_;
};

// Makes the composition and registers it, with the parts the core reaches through it
// (the journal, the scanner front-end once built, the result pages, the settings window),
// with `app`; called before start-up runs. The main object keeps it from then on.
boost::shared_ptr<panel_parts_t> install_panel_parts(zu_main_t& app);

}  // namespace zu
