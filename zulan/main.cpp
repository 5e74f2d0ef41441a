// The panel program. The windows and alert pieces built on the core register with
// the main object here, before start-up runs.
#include "common/glade_xml.h"
#include "common/zu_error.h"
#include "common/zu_log.h"
#include "results/results_part.h"
#include "results/results.h"
#include "scanner/scanner_api.h"
#include "zulan/component.h"
#include "zulan/zu_globals.h"
#include "zulan/zu_main.h"
#include "zulan/zu_parts.h"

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

}  // namespace

int main(int argc, char** argv) {
  try {
    zu::zu_main()->set_scanner(std::make_shared<scanner_part_t>());
    zu::zu_main()->set_results(std::make_shared<results_late_t>());
    zu::zu_main()->init(argc, argv);
    zu::zu_main()->wait();
  } catch (const std::exception& e) {
    if (zu::log_admits(zu::level_error)) zu::logger_t::default_logger_instance().log(zu::level_error, e.what());
    return 1;
  }
  return 0;
}
