// The panel program. The windows and alert pieces built on the core register with
// the main object here, before start-up runs.
#include "common/zu_log.h"
#include "scanner/scanner_api.h"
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

}  // namespace

int main(int argc, char** argv) {
  try {
    zu::zu_main()->set_scanner(std::make_shared<scanner_part_t>());
    zu::zu_main()->init(argc, argv);
    zu::zu_main()->wait();
  } catch (const std::exception& e) {
    if (zu::log_admits(zu::level_error)) zu::logger_t::default_logger_instance().log(zu::level_error, e.what());
    return 1;
  }
  return 0;
}
