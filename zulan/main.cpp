// The panel program. The windows and alert pieces built on the core register with
// the main object here, before start-up runs.
#include "common/glade_xml.h"
#include "common/zu_error.h"
#include "common/zu_log.h"
#include "journal/journal_outlets.h"
#include "journal/main_journal.h"
#include "results/results_part.h"
#include "results/results.h"
#include "scanner/scanner_api.h"
#include "settings/settings_part.h"
#include "zulan/component.h"
#include "zulan/zu_globals.h"
#include "zulan/zu_main.h"
#include "zulan/zu_panel.h"
#include "zulan/zu_parts.h"
#include "zulan/zu_sync.h"

#include <exception>
#include <memory>

namespace {

// The scanner front-end, built at its first use: it needs the panel settings that
// start-up loads.
class scanner_part_t : public zu::scanner_if {
 public:
  void add_to_current_scan(const std::vector<std::string>& items) override {
    if (!items.empty()) zu::scanner_api()->add_to_current_scan(items);
  }
  int get_status() override { return zu::scanner_api()->get_status(); }
  std::string get_status_str() override { return zu::scanner_api()->get_status_str(); }
  bool scan_active() override { return zu::scanner_api()->scan_active(); }
  void scan(const std::vector<std::string>& paths, bool automatic, bool root) override {
    zu::scanner_api()->scan(paths, automatic, root);
  }
  void terminate() override { zu::scanner_api()->terminate(); }
  void update_settings() override { zu::scanner_api()->update_settings(); }
};

// The Results page's part, built at its first use on the form of its component,
// which start-up loads.
class results_late_t : public zu::results_if {
 public:
  int number_of_notifies() override { return part().number_of_notifies(); }
  void add_report(const std::string& archive) override { part().add_report(archive); }

 private:
  static zu::results_part_t& part() {
    zu::component_t* component = zu::zu_main()->component("Results");
    if (component == nullptr) throw zu::zu_error_t("", "the results page is not loaded yet");
    static zu::results_part_t results(boost::shared_ptr<zu::results_t>(new zu::results_t(component->xml())));
    return results;
  }
};

// The journal, built on the GTK thread at its first entry, on the form of its
// component. Entries from any thread are handed over to the GTK thread first.
class journal_part_t : public zu::journal_if {
 public:
  void write(const std::string& source, int kind, const std::string& text) override {
    zu::zu_sync_t([source, kind, text] { page().write(source, kind, text); }, 0);
  }

 private:
  static zu::journal_t& page() {
    zu::component_t* component = zu::zu_main()->component("Journal");
    if (component == nullptr) throw zu::zu_error_t("", "the journal is not loaded yet");
    if (!component->inited()) zu::zu_main()->init_component("Journal");
    static zu::journal_t journal(component->xml());
    return journal;
  }
};

}  // namespace

int main(int argc, char** argv) {
  try {
    zu::journal_outlets().set_status_text = [](const std::string& text) { zu::zu_panel()->set_status_text(text); };
    zu::journal_outlets().show_journal_page = [] { zu::zu_main()->switch_component("Journal"); };
    zu::zu_main()->set_journal(std::make_shared<journal_part_t>());
    zu::zu_main()->set_scanner(std::make_shared<scanner_part_t>());
    zu::zu_main()->set_results(std::make_shared<results_late_t>());
    zu::zu_main()->set_settings(zu::make_settings_part());
    zu::zu_main()->init(argc, argv);
    zu::zu_main()->wait();
  } catch (const std::exception& e) {
    if (zu::log_admits(zu::level_error)) zu::logger_t::default_logger_instance().log(zu::level_error, e.what());
    return 1;
  }
  return 0;
}
