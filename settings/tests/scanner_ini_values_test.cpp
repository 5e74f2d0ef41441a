/*
 * Checks zu::set_scanner_ini_values. It copies the panel's proxy settings and scan limits, and the
 * monitor's scan time limit, into a scanner_conf_t, but only for the window keys named as edited.
 * Each test builds the panel and monitor settings from missing or temporary files, sets their
 * fields by hand, and presets the ini's fields. It then makes one call and compares the ini's
 * fields with the expected values. `all_edited` names every key that feeds an ini value, so it
 * switches every mirrored value on.
 */
#include "settings/scanner_ini_values.h"

#include "common/guard_conf.h"
#include "common/scanner_conf.h"
#include "common/zu_conf.h"
#include "common/zu_values.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

namespace {

// Every window key an ini value is made from.
std::set<std::string> const all_edited = {"UseProxy",
                                          "ProxyAddress",
                                          "ProxyPort",
                                          "UseProxyAuth",
                                          "ProxyUser",
                                          "ProxyPass",
                                          "ScannerMaxFileSizeToScan",
                                          "ScannerScanFileTimeout",
                                          "ScanFileTimeout"};

// One case of the proxy table: the two switches, then the server, login and password the ini is
// expected to hold.
struct proxy_row_t {
  char const* name;
  bool use_proxy, use_auth;
  char const *server, *login, *password;
};

// The server is the address and port joined by a colon, "proxy.lan:3128". With proxy auth off, the
// stored login and password stay. With the proxy off, all three are emptied even though auth is
// on.
TEST(ScannerIniValues, ProxyKeysFollowTheSwitches) {
  proxy_row_t const rows[] = {
      {"proxy with login", true, true, "proxy.lan:3128", "anna", "secret"},
      {"proxy without login keeps the stored login", true, false, "proxy.lan:3128", "old-user", "old-pass"},
      {"no proxy clears all", false, true, "", "", ""},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    // The path names no file, so these settings hold only what the test assigns.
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
    zu::set_scanner_ini_values(panel, monitor, all_edited, ini);
    EXPECT_EQ(row.server, ini.updater_proxy_server);
    EXPECT_EQ(row.login, ini.updater_proxy_login);
    EXPECT_EQ(row.password, ini.updater_proxy_password);
  }
}

TEST(ScannerIniValues, LimitsComeFromScannerAndMonitorMinutes) {
  zu_test::temp_dir_t dir;
  // The monitor's template must exist for its settings to count as read. The user file need not
  // exist.
  std::ofstream(dir / "template.conf") << "ScanFileTimeout = 1\n";
  zu::zu_conf_t panel("/nonexistent");
  zu::guard_conf_t monitor(dir / "template.conf");
  monitor.init_config(dir / "user.conf");
  zu::scanner_conf_t ini;
  ini.daemon_user = "kept";
  panel.scanner_max_file_size_to_scan = 77;
  panel.scanner_scan_file_timeout = 12;
  monitor.scan_file_timeout = 5;
  // The monitor's limit is in minutes and the daemon's in seconds: 5 × 60 gives 300. The size (77)
  // and scanner timeout (12) pass through unchanged, and daemon_user stays "kept".
  zu::set_scanner_ini_values(panel, monitor, all_edited, ini);
  EXPECT_EQ(77, ini.scanner_max_file_size_to_extract);
  EXPECT_EQ(12, ini.scanner_scan_timeout);
  EXPECT_EQ(300, ini.daemon_file_timeout);
  EXPECT_EQ("kept", ini.daemon_user);
}

// Settings of the monitor that could not be read hold no time limit of the monitor's.
TEST(ScannerIniValues, UnreadMonitorLeavesTheDaemonLimit) {
  zu::zu_conf_t panel("/nonexistent");
  zu::guard_conf_t monitor("/nonexistent");
  // Without a readable template the monitor counts as unread, so the ini's 60 must survive the
  // call.
  monitor.init_config("/nonexistent/user.conf");
  zu::scanner_conf_t ini;
  ini.daemon_file_timeout = 60;
  zu::set_scanner_ini_values(panel, monitor, all_edited, ini);
  EXPECT_EQ(60, ini.daemon_file_timeout);
}

// An ini value changes only when a row it is made from was edited; the others keep
// what the file holds, even where it disagrees with the window's settings.
TEST(ScannerIniValues, OnlyValuesOfEditedRowsAreSet) {
  struct row_t {
    char const* name;
    std::set<std::string> edited;
    bool use_proxy;
    std::set<std::string> changed;  // the ini values expected to differ from the file's
  };
  // Trace of two cases: editing only ProxyPort changes only ProxyServer, while switching UseProxy
  // off changes all three proxy values. Keys that feed no ini value change nothing.
  row_t const rows[] = {
      {"nothing edited", {}, true, {}},
      {"nothing edited, proxy off", {}, false, {}},
      {"port", {"ProxyPort"}, true, {"ProxyServer"}},
      {"address", {"ProxyAddress"}, true, {"ProxyServer"}},
      {"user", {"ProxyUser"}, true, {"ProxyLogin"}},
      {"password", {"ProxyPass"}, true, {"ProxyPassword"}},
      {"login switch", {"UseProxyAuth"}, true, {"ProxyLogin", "ProxyPassword"}},
      {"proxy switched off", {"UseProxy"}, false, {"ProxyServer", "ProxyLogin", "ProxyPassword"}},
      {"scanner size", {"ScannerMaxFileSizeToScan"}, true, {"MaxFileSizeToExtract"}},
      {"scanner time", {"ScannerScanFileTimeout"}, true, {"ScanTimeout"}},
      {"monitor time", {"ScanFileTimeout"}, true, {"FileTimeout"}},
      {"rows without ini values", {"SoundCommand", "QuarantineTimeout", "Schedule"}, true, {}},
  };
  zu_test::temp_dir_t dir;
  std::ofstream(dir / "template.conf") << "ScanFileTimeout = 1\n";
  for (row_t const& row : rows) {
    SCOPED_TRACE(row.name);
    zu::zu_conf_t panel("/nonexistent");
    zu::guard_conf_t monitor(dir / "template.conf");
    monitor.init_config(dir / "user.conf");
    panel.use_proxy = row.use_proxy;
    panel.use_proxy_auth = true;
    panel.proxy_address = "proxy.lan";
    panel.proxy_port = 3128;
    panel.proxy_user = "anna";
    panel.proxy_pass = "secret";
    panel.scanner_max_file_size_to_scan = 77;
    panel.scanner_scan_file_timeout = 12;
    monitor.scan_file_timeout = 5;
    // Every preset differs from what the window's settings would give: size 1 against 77, timeout
    // 3 against 300. Any write therefore shows up as a change.
    zu::scanner_conf_t ini;
    ini.updater_proxy_server = "old:1";
    ini.updater_proxy_login = "old-user";
    ini.updater_proxy_password = "old-pass";
    ini.scanner_max_file_size_to_extract = 1;
    ini.scanner_scan_timeout = 2;
    ini.daemon_file_timeout = 3;
    zu::set_scanner_ini_values(panel, monitor, row.edited, ini);
    // Collects the names of the ini values that moved from their presets, for comparison with the
    // case's expected set.
    std::set<std::string> changed;
    if (ini.updater_proxy_server != "old:1") changed.insert("ProxyServer");
    if (ini.updater_proxy_login != "old-user") changed.insert("ProxyLogin");
    if (ini.updater_proxy_password != "old-pass") changed.insert("ProxyPassword");
    if (ini.scanner_max_file_size_to_extract != 1) changed.insert("MaxFileSizeToExtract");
    if (ini.scanner_scan_timeout != 2) changed.insert("ScanTimeout");
    if (ini.daemon_file_timeout != 3) changed.insert("FileTimeout");
    EXPECT_EQ(row.changed, changed);
  }
}

// The installed samples agree: the system copy of the ini already holds what the
// panel's and the monitor's installed defaults give its mirrored keys, so the first
// Apply on a fresh user changes none of them.
TEST(ScannerIniValues, InstalledSystemCopyHoldsWhatTheInstalledDefaultsGive) {
  // The panel is loaded from its installed defaults and the monitor from its installed template.
  // The monitor must count as loaded, or the daemon limit would be skipped and the check would
  // prove nothing for it.
  zu::zu_conf_t panel;
  panel.init_config(zu::zu_conf_t::installed_defaults_path());
  zu::guard_conf_t monitor;
  monitor.init_config(zu::guard_conf_t::installed_template_path());
  ASSERT_TRUE(monitor.loaded());
  // One copy of the system ini stays untouched as the reference. The other goes through the call
  // with every key edited, and each mirrored value must come out equal.
  zu::scanner_conf_t installed;
  installed.init_config(zu::values::sys_ravlo_ini());
  zu::scanner_conf_t ini;
  ini.init_config(zu::values::sys_ravlo_ini());
  zu::set_scanner_ini_values(panel, monitor, all_edited, ini);
  EXPECT_EQ(installed.updater_proxy_server, ini.updater_proxy_server);
  EXPECT_EQ(installed.updater_proxy_login, ini.updater_proxy_login);
  EXPECT_EQ(installed.updater_proxy_password, ini.updater_proxy_password);
  EXPECT_EQ(installed.scanner_max_file_size_to_extract, ini.scanner_max_file_size_to_extract);
  EXPECT_EQ(installed.scanner_scan_timeout, ini.scanner_scan_timeout);
  EXPECT_EQ(installed.daemon_file_timeout, ini.daemon_file_timeout);
}

}  // namespace
