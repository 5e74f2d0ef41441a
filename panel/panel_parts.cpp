// The composition: the one place that knows every page and the core together.
//
// How a page joins the panel:
//  - The page is a target of its own folder (zu_<page>_gtk). It links what lies below it
//    (the support libraries, models, the core where it needs it), never this folder;
//    the link check and the include check keep it so.
//  - Everything the page needs from outside itself is one narrow interface of its own,
//    taken at construction (results_peers_if, quarantine_peers_if, journal_peers_if,
//    settings_peers_if, sc_results_peers_if, sc_panel_peers_if; the scanner front-end's
//    scanner_pages_if, the file actions' actions_env_if). Tests hand it one hand-written
//    fake of that.
//  - The panel's implementation of those peers is written in panel_peers.cpp over the
//    main object and panel_parts_t, which hands the other pages out by reference.
//  - panel_parts_t holds the page as a member and builds it with one factory on its
//    component's form. The component's name is a constant of zulan/page_names.h, and
//    a row of the table below gives its interface file and factory: start-up adds the
//    components the table lists (components), announces each loaded form
//    (component_ready), and the row's factory runs then, or at the page's first use.
//  - What the core asks of a page goes through the core's interfaces in
//    zulan/zu_parts.h; install_panel_parts registers the few small adapters here with
//    the main object before start-up runs.
// Adding a page is a member with its factory and accessor here, and a row of the table.
#include "panel/panel_parts.h"

#include "common/glade_xml.h"
#include "common/zu_error.h"
#include "common/zu_sync.h"
#include "journal/journal_peers.h"
#include "journal/main_journal.h"
#include "panel/panel_peers.h"
#include "panel/zu_file_actions.h"
#include "quarantine/quarantine_peers.h"
#include "quarantine/zu_quarantine.h"
#include "ravlo_config.h"
#include "results/file_report.h"
#include "results/file_result.h"
#include "results/results.h"
#include "results/sc_results.h"
#include "scanner/sc_panel.h"
#include "scanner/scanner_api.h"
#include "scanner/scanner_pages.h"
#include "settings/crontab.h"
#include "settings/hq_settings.h"
#include "settings/settings.h"
#include "settings/settings_peers.h"
#include "zulan/component.h"
#include "zulan/page_names.h"
#include "zulan/zu_agent.h"
#include "zulan/zu_globals.h"
#include "zulan/zu_main.h"
#include "zulan/zu_parts.h"

#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>
#include <gtk/gtk.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace zu {

namespace {

// The component `name` once start-up has loaded its form; throws before that.
component_t& loaded_component(zu_main_t& app, const char* name) {
  component_t* component = app.component(name);
  if (component == nullptr || !component->inited())
    throw zu_error_t("", std::string("the page is not loaded yet: ") + name);
  return *component;
}

// Each page's component (its interface file under the data folder, and whether its
// content is shown inside the main window) and factory, run once its form is loaded;
// start-up loads them in this order.
struct page_row_t {
  const char* name;
  const char* interface_file;
  bool embedded;
  void (*build)(panel_parts_t& parts);
};

page_row_t const pages[] = {
    {page_name::journal, "journal_window.glade", false, [](panel_parts_t& parts) { parts.journal(); }},
    {page_name::quarantine, "quarantine_window.glade", true, [](panel_parts_t& parts) { parts.quarantine(); }},
    // The scanner page lets the scanner run as it is built, so its child starts here;
    // the scan results page on the same form comes with it.
    {page_name::scanner, "scanner_window2.glade", true, [](panel_parts_t& parts) { parts.sc_panel(); }},
    {page_name::results, "results_window.glade", true, [](panel_parts_t& parts) { parts.results(); }},
    // Built at once, so that the sound player has its table from then on.
    {page_name::settings, "settings_window2.glade", false, [](panel_parts_t& parts) { parts.settings_window(); }},
};

// The journal as the core sees it.
class panel_journal_t : public journal_if {
public:
  explicit panel_journal_t(panel_parts_t& parts) : parts_(parts) {}
  void write(const std::string& source, notify::notify_id kind, const std::string& text) override {
    parts_.write_journal(source, kind, text);
  }

private:
  panel_parts_t& parts_;
};

// The Results page as the core sees it: its count, its saves and the file monitor's
// reports.
class panel_results_t : public results_if {
public:
  explicit panel_results_t(panel_parts_t& parts) : parts_(parts) {}
  int number_of_notifies() override { return parts_.results().number_of_notifies(); }
  void add_report(const std::string& archive) override { parts_.results().add_new(read_file_report(archive), true); }
  void save_now() override { parts_.results().save_now(); }

private:
  panel_parts_t& parts_;
};

// The scan results page as the core sees it: the status panel counts its rows.
class panel_sc_results_t : public result_list_if {
public:
  explicit panel_sc_results_t(panel_parts_t& parts) : parts_(parts) {}
  int number_of_notifies() override { return parts_.sc_results().number_of_notifies(); }
  void save_now() override { parts_.sc_results().save_now(); }

private:
  panel_parts_t& parts_;
};

// The settings window as the core sees it.
class panel_settings_t : public settings_if {
public:
  explicit panel_settings_t(panel_parts_t& parts) : parts_(parts) {}
  void reset() override { parts_.settings_window().reset(); }
  void set_scanner_page_sensitive(bool s) override { parts_.settings_window().set_scanner_page_sensitive(s); }
  void set_marlix_page_sensitive(bool s) override { parts_.settings_window().set_marlix_page_sensitive(s); }
  void set_updater_page_sensitive(bool s) override { parts_.settings_window().set_updater_page_sensitive(s); }

private:
  panel_parts_t& parts_;
};

}  // namespace

panel_parts_t::panel_parts_t(zu_main_t& app)
    : app_(app),
      scanner_pages_(make_scanner_pages(*this)),
      settings_peers_(make_settings_peers(*this)),
      actions_(new zu_actions::file_actions_t(make_actions_env(*this), scanner_pages_)) {}

panel_parts_t::~panel_parts_t() = default;

std::vector<component_resources_t> panel_parts_t::components() {
  std::vector<component_resources_t> described;
  for (const page_row_t& row : pages)
    described.emplace_back((std::string(RAVLO_DATADIR "/") + row.interface_file).c_str(), "window1", row.name,
                           row.embedded);
  return described;
}

std::vector<std::string> panel_parts_t::page_names() {
  std::vector<std::string> names;
  for (const page_row_t& row : pages) names.push_back(row.name);
  return names;
}

void panel_parts_t::component_ready(const std::string& name) {
  // The front-ends come with the first page: start-up has loaded the settings by then.
  build_front_ends();
  for (const page_row_t& row : pages) {
    if (name == row.name) {
      row.build(*this);
      return;
    }
  }
  throw zu_error_t("", "no page is built on the component '" + name + "'");
}

void panel_parts_t::write_journal(const std::string& source, notify::notify_id kind, const std::string& text) {
  boost::weak_ptr<panel_parts_t> parts = shared_from_this();
  zu_sync_t(
      [parts, source, kind, text] {
        if (boost::shared_ptr<panel_parts_t> self = parts.lock()) self->journal().show(source, kind, text);
      },
      0);
}

void panel_parts_t::add_default_schedule() { add_default_crontab_updater(*settings_peers_); }

template <class Page, class Make>
Page& panel_parts_t::built(std::unique_ptr<Page>& page, const char* name, Make make) {
  if (!page) {
    if (std::find(building_.begin(), building_.end(), name) != building_.end())
      throw zu_error_t("", std::string("the page asks for itself as it is built: ") + name);
    building_.push_back(name);
    try {
      make();
    } catch (...) {
      building_.erase(std::find(building_.begin(), building_.end(), name));
      throw;
    }
    building_.erase(std::find(building_.begin(), building_.end(), name));
  }
  return *page;
}

journal_t& panel_parts_t::journal() {
  if (!journal_) {
    // Loading the form announces it, and component_ready answers by building the page.
    component_t* component = app_.component(page_name::journal);
    if (component != nullptr && !component->inited()) app_.init_component(page_name::journal);
  }
  return built(journal_, page_name::journal, [this] {
    const glade_xml_t* form = loaded_component(app_, page_name::journal).xml();
    journal_.reset(new journal_t(form, make_journal_peers(*this)));
  });
}

results_t& panel_parts_t::results() {
  return built(results_, page_name::results, [this] {
    const glade_xml_t* form = loaded_component(app_, page_name::results).xml();
    results_.reset(new results_t(form, make_results_peers()));
  });
}

sc_results_t& panel_parts_t::sc_results() {
  return built(sc_results_, "scan results", [this] {
    const glade_xml_t* form = loaded_component(app_, page_name::scanner).xml();
    sc_results_.reset(new sc_results_t(form, make_sc_results_peers(*this)));
  });
}

sc_panel_t& panel_parts_t::sc_panel() {
  return built(sc_panel_, page_name::scanner, [this] {
    const glade_xml_t* form = loaded_component(app_, page_name::scanner).xml();
    sc_panel_.reset(new sc_panel_t(form, make_sc_panel_peers(*this)));
  });
}

zu_quarantine_t& panel_parts_t::quarantine() {
  return built(quarantine_, page_name::quarantine, [this] {
    component_t& component = loaded_component(app_, page_name::quarantine);
    quarantine_.reset(new zu_quarantine_t(component.xml(), component.get_main_widget(), make_quarantine_peers(*this)));
  });
}

settings_t& panel_parts_t::settings_window() {
  return built(settings_, page_name::settings, [this] {
    glade_xml_t* const form = loaded_component(app_, page_name::settings).xml();
    if (app_.conf() == nullptr || app_.guard_conf() == nullptr) throw zu_error_t("", "the settings are not loaded yet");
    // The central-protection block works on the panel's own agent client.
    boost::shared_ptr<hq_agent_if> agent_peer(new client_hq_agent_t(*agent(), settings_peers_));
    settings_.reset(new settings_t(form, *app_.guard_conf(), *app_.conf(), settings_peers_, agent_peer));
  });
}

scanner_api_t& panel_parts_t::scanner() {
  if (!scanner_) {
    if (app_.conf() == nullptr) throw zu_error_t("", "the panel settings are not loaded yet");
    build_front_ends();
  }
  return *scanner_;
}

zu_actions::file_actions_t& panel_parts_t::actions() { return *actions_; }

void panel_parts_t::build_front_ends() {
  if (scanner_ || app_.conf() == nullptr) return;
  scanner_ = boost::make_shared<scanner_api_t>(*app_.conf(), scanner_pages_);
  app_.set_scanner(scanner_);
}

GtkWindow* panel_parts_t::main_window() const {
  try {
    glade_xml_t* xml = app_.xml();
    return xml != nullptr ? GTK_WINDOW(xml->get("window1")) : nullptr;
  } catch (const std::exception&) {
    return nullptr;
  }
}

boost::shared_ptr<panel_parts_t> install_panel_parts(zu_main_t& app) {
  auto const parts = boost::make_shared<panel_parts_t>(app);
  app.set_journal(boost::make_shared<panel_journal_t>(*parts));
  // The scanner front-end registers itself once built, on the settings start-up loads.
  app.set_scanner(nullptr);
  app.set_results(boost::make_shared<panel_results_t>(*parts));
  app.set_sc_results(boost::make_shared<panel_sc_results_t>(*parts));
  app.set_settings(boost::make_shared<panel_settings_t>(*parts));
  app.set_composition(parts);
  return parts;
}

}  // namespace zu
