// The panel program. The windows and alert pieces built on the core register with
// the main object here, before start-up runs.
#include "common/glade_xml.h"
#include "common/zu_bounded_iarchive.h"
#include "common/zu_error.h"
#include "common/zu_log.h"
#include "results/file_result.h"
#include "results/results.h"
#include "scanner/scanner_api.h"
#include "zulan/component.h"
#include "zulan/zu_globals.h"
#include "zulan/zu_main.h"
#include "zulan/zu_parts.h"

#include <exception>
#include <memory>
#include <sstream>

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

// The Results page, built at its first use on the form of its component.
class results_part_t : public zu::results_if {
 public:
  int number_of_notifies() override { return page().number_of_notifies(); }
  void add_report(const std::string& archive) override {
    zu::file_result_t result;
    std::istringstream stream(archive);
    zu::bounded_text_iarchive_t in(stream, 0);
    in >> result;
    page().add_new(result, true);
  }

 private:
  static zu::results_t& page() {
    zu::component_t* component = zu::zu_main()->component("Results");
    if (component == nullptr) throw zu::zu_error_t("", "the results page is not loaded yet");
    static zu::results_t results(component->xml());
    return results;
  }
};

}  // namespace

int main(int argc, char** argv) {
  try {
    zu::zu_main()->set_scanner(std::make_shared<scanner_part_t>());
    zu::zu_main()->set_results(std::make_shared<results_part_t>());
    zu::zu_main()->init(argc, argv);
    zu::zu_main()->wait();
  } catch (const std::exception& e) {
    if (zu::log_admits(zu::level_error)) zu::logger_t::default_logger_instance().log(zu::level_error, e.what());
    return 1;
  }
  return 0;
}
