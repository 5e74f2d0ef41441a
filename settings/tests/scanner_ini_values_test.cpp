#include "settings/scanner_ini_values.h"

#include "common/guard_conf.h"
#include "common/scanner_conf.h"
#include "common/zu_conf.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

struct proxy_row_t {
  char const* name;
  bool use_proxy, use_auth;
  char const *server, *login, *password;
};

TEST(ScannerIniValues, ProxyKeysFollowTheSwitches) {
  proxy_row_t const rows[] = {
      {"proxy with login", true, true, "proxy.lan:3128", "anna", "secret"},
      {"proxy without login keeps the stored login", true, false, "proxy.lan:3128", "old-user", "old-pass"},
      {"no proxy clears all", false, true, "", "", ""},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    zu::zu_conf_t panel("/nonexistent");
    zu::guard_conf_t monitor("/nonexistent");
    zu::scanner_conf_t ini;
    ini.updater_proxy_server = "old:1";
    ini.updater_proxy_login = "old-user";
    ini.updater_proxy_password = "old-pass";
    panel.use_proxy = row.use_proxy;
    panel.use_proxy_auth = row.use_auth;
    panel.proxy_address = "proxy.lan";
    panel.proxy_port = 3128;
    panel.proxy_user = "anna";
    panel.proxy_pass = "secret";
    zu::set_scanner_ini_values(panel, monitor, ini);
    EXPECT_EQ(row.server, ini.updater_proxy_server);
    EXPECT_EQ(row.login, ini.updater_proxy_login);
    EXPECT_EQ(row.password, ini.updater_proxy_password);
  }
}

TEST(ScannerIniValues, LimitsComeFromScannerAndMonitorMinutes) {
  zu_test::temp_dir_t dir;
  std::ofstream(dir / "template.conf") << "ScanFileTimeout = 1\n";
  zu::zu_conf_t panel("/nonexistent");
  zu::guard_conf_t monitor(dir / "template.conf");
  monitor.init_config(dir / "user.conf");
  zu::scanner_conf_t ini;
  ini.daemon_user = "kept";
  panel.scanner_max_file_size_to_scan = 77;
  panel.scanner_scan_file_timeout = 12;
  monitor.scan_file_timeout = 5;
  zu::set_scanner_ini_values(panel, monitor, ini);
  EXPECT_EQ(77, ini.scanner_max_file_size_to_extract);
  EXPECT_EQ(12, ini.scanner_scan_timeout);
  EXPECT_EQ(300, ini.daemon_file_timeout);
  EXPECT_EQ("kept", ini.daemon_user);
}

// Settings of the monitor that could not be read hold no time limit of the monitor's.
TEST(ScannerIniValues, UnreadMonitorLeavesTheDaemonLimit) {
  zu::zu_conf_t panel("/nonexistent");
  zu::guard_conf_t monitor("/nonexistent");
  monitor.init_config("/nonexistent/user.conf");
  zu::scanner_conf_t ini;
  ini.daemon_file_timeout = 60;
  zu::set_scanner_ini_values(panel, monitor, ini);
  EXPECT_EQ(60, ini.daemon_file_timeout);
}

}  // namespace
