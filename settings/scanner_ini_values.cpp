#include "settings/scanner_ini_values.h"

#include "common/guard_conf.h"
#include "common/scanner_conf.h"
#include "common/zu_conf.h"

#include <algorithm>
#include <climits>
#include <initializer_list>

namespace zu {

namespace {

bool any_edited(const std::set<std::string>& edited, std::initializer_list<const char*> keys) {
  for (const char* key : keys)
    if (edited.count(key) != 0) return true;
  return false;
}

}  // namespace

void set_scanner_ini_values(const zu_conf_t& panel, const guard_conf_t& monitor, const std::set<std::string>& edited,
                            scanner_conf_t& ini) {
  if (any_edited(edited, {"UseProxy", "ProxyAddress", "ProxyPort"}))
    ini.updater_proxy_server = panel.use_proxy ? panel.proxy_address + ":" + std::to_string(panel.proxy_port) : "";
  // A proxy without a login keeps the login the file names.
  if (any_edited(edited, {"UseProxy", "UseProxyAuth", "ProxyUser"})) {
    if (!panel.use_proxy)
      ini.updater_proxy_login.clear();
    else if (panel.use_proxy_auth)
      ini.updater_proxy_login = panel.proxy_user;
  }
  if (any_edited(edited, {"UseProxy", "UseProxyAuth", "ProxyPass"})) {
    if (!panel.use_proxy)
      ini.updater_proxy_password.clear();
    else if (panel.use_proxy_auth)
      ini.updater_proxy_password = panel.proxy_pass;
  }
  // A number set here is the user's, even where it equals the one the ini's unreadable
  // text gave way to.
  if (edited.count("ScannerMaxFileSizeToScan") != 0) {
    ini.scanner_max_file_size_to_extract = panel.scanner_max_file_size_to_scan;
    ini.set_by_user("Scanner", "MaxFileSizeToExtract");
  }
  if (edited.count("ScannerScanFileTimeout") != 0) {
    ini.scanner_scan_timeout = panel.scanner_scan_file_timeout;
    ini.set_by_user("Scanner", "ScanTimeout");
  }
  // A monitor whose settings were never read has no time limit to pass on.
  if (edited.count("ScanFileTimeout") != 0 && monitor.loaded()) {
    const long long seconds = 60LL * monitor.scan_file_timeout;
    ini.daemon_file_timeout = static_cast<int>(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, seconds)));
    ini.set_by_user("Daemon", "FileTimeout");
  }
}

}  // namespace zu
