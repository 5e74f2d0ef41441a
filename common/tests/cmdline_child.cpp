// Plays the panel's start: parses its own command line into the panel
// settings, lays it over them, and prints what came out, one "name=value" a
// line. A bad command line ends it with status 1, as it ends the panel.
#include "common/do_main_iteraction.h"
#include "common/zu_conf.h"
#include "common/zu_log.h"

#include <exception>
#include <iostream>
#include <string>
#include <vector>

namespace {

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : "|") + item;
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    zu::zu_conf_t conf;
    conf.agent_address = "from-settings";
    conf.scan_pathes = {"from-settings"};
    conf.backtrace = true;
    conf.init_cmd_options(argc, argv);
    conf.merge_options();
    const zu::zu_conf_t::cmd_options& cmd = conf.cmd;
    std::cout << "conf=" << cmd.conf << "\n"
              << "debug=" << cmd.debug << "\n"
              << "agent=" << cmd.agent << "\n"
              << "scan=" << cmd.scan << "\n"
              << "scan_items=" << joined(cmd.scan_items) << "\n"
              << "scan_absent=" << joined(cmd.scan_absent) << "\n"
              << "guard=" << cmd.guard << "\n"
              << "tray=" << cmd.tray << "\n"
              << "hq=" << cmd.hq << "\n"
              << "backtrace=" << conf.backtrace << "\n"
              << "iter=" << zu::do_main_iteraction_t::instance().enabled << "\n"
              << "session=" << cmd.session_id << "\n"
              << "conf_path=" << conf.conf_path << "\n"
              << "agent_address=" << conf.agent_address << "\n"
              << "scan_pathes=" << joined(conf.scan_pathes) << "\n";
    return 0;
  } catch (const std::exception& e) {
    zu::logger_t::default_logger_instance().log(zu::level_alert, e.what());
    return 1;
  }
}
