#include "settings/scanner_ini_values.h"

#include "common/guard_conf.h"
#include "common/scanner_conf.h"
#include "common/zu_conf.h"

namespace zu {

void set_scanner_ini_values(const zu_conf_t& panel, const guard_conf_t& monitor, scanner_conf_t& ini) {
  if (panel.use_proxy) {
    ini.updater_proxy_server = panel.proxy_address + ":" + std::to_string(panel.proxy_port);
    if (panel.use_proxy_auth) {
      ini.updater_proxy_login = panel.proxy_user;
      ini.updater_proxy_password = panel.proxy_pass;
    }
  } else {
    ini.updater_proxy_server.clear();
    ini.updater_proxy_login.clear();
    ini.updater_proxy_password.clear();
  }
  ini.scanner_max_file_size_to_extract = panel.scanner_max_file_size_to_scan;
  ini.scanner_scan_timeout = panel.scanner_scan_file_timeout;
  // A monitor whose settings were never read has no time limit to pass on.
  if (monitor.loaded()) ini.daemon_file_timeout = monitor.scan_file_timeout * 60;
}

}  // namespace zu
