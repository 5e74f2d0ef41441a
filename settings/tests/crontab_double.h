#pragma once

#include "settings/crontab.h"
#include "test_support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace settings_test {

// A staged scripts folder whose two crontab helpers are the recording double; each
// run leaves the script's name and its arguments (one per line) in the log.
class crontab_double_t {
public:
  crontab_double_t() {
    std::filesystem::create_directories(dir_ / "scripts");
    for (char const* name : {"update-crontab.sh", "update-system-crontab.sh"})
      std::filesystem::copy_file(SETTINGS_CRONTAB_DOUBLE, dir_ / (std::string("scripts/") + name));
    previous_ = zu::crontab_scripts_dir();
    zu::set_crontab_scripts_dir(dir_ / "scripts");
    setenv("CRONTAB_DOUBLE_LOG", log().c_str(), 1);
  }
  ~crontab_double_t() {
    zu::set_crontab_scripts_dir(previous_);
    unsetenv("CRONTAB_DOUBLE_LOG");
  }
  std::string log() const { return dir_ / "calls.log"; }
  // Each run as its script's name followed by its arguments.
  std::vector<std::vector<std::string>> runs() const {
    std::vector<std::vector<std::string>> result;
    std::istringstream in(zu_test::read_file(log()));
    std::vector<std::string> run;
    for (std::string line; std::getline(in, line);) {
      if (line == "--") {
        result.push_back(run);
        run.clear();
      } else {
        run.push_back(line);
      }
    }
    return result;
  }
  std::string dir() const { return dir_.path(); }

private:
  zu_test::temp_dir_t dir_;
  std::string previous_;
};

}  // namespace settings_test
