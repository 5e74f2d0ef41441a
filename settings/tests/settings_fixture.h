/*
 * Shared fixtures for the settings window tests. sandbox_t points HOME at a temporary folder,
 * writes the user's settings files there and loads the panel and monitor settings from them. It
 * restores HOME when destroyed. form_t loads a fresh copy of the window's interface and destroys
 * its top-level widgets afterwards. counting_guard_conf_t counts monitor restarts instead of
 * performing them.
 */
#pragma once

#include "common/glade_xml.h"
#include "common/glib_ptr.h"
#include "common/guard_conf.h"
#include "common/tests/gui_fixture.h"
#include "common/zu_conf.h"
#include "settings/tests/crontab_double.h"
#include "settings/tests/fake_settings_peers.h"
#include "test_support/temp_dir.h"

#include <boost/shared_ptr.hpp>

#include <glade/glade.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace settings_test {

// Writes the bytes in binary mode and truncates, so non-UTF-8 or NUL bytes pass through as given.
// A file that cannot be opened is silently left unwritten.
inline void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// The file monitor's settings with the monitor's restart counted instead of done.
class counting_guard_conf_t : public zu::guard_conf_t {
public:
  explicit counting_guard_conf_t(const std::string& template_path) : guard_conf_t(template_path) {}
  int restarts = 0;

protected:
  void restart_monitor() override { ++restarts; }
};

// The window's interface file loaded afresh, with its form.
class form_t {
public:
  // xml_ is declared before form_, so it is built first; form_ needs xml_.get().
  form_t() : xml_(glade_xml_new(SETTINGS_GLADE, nullptr, nullptr)), form_(xml_.get()) {}
  // The window and the menu are top-level widgets, so each is destroyed here. A window the test
  // destroyed itself is skipped, so it is never destroyed twice.
  ~form_t() {
    if (!xml_) return;
    GtkWidget* window = window_gone_ ? nullptr : glade_xml_get_widget(xml_.get(), "window1");
    GtkWidget* menu = glade_xml_get_widget(xml_.get(), "list_editor_menu");
    if (window != nullptr) gtk_widget_destroy(window);
    if (menu != nullptr) gtk_widget_destroy(menu);
  }
  form_t(const form_t&) = delete;
  form_t& operator=(const form_t&) = delete;
  const zu::glade_xml_t* form() const { return &form_; }
  GtkWidget* get(const char* name) const { return form_.get(name); }
  // The test destroyed the window itself.
  void forget_window() { window_gone_ = true; }

private:
  bool window_gone_ = false;
  zu::gobject_ptr<GladeXML> xml_;
  zu::glade_xml_t form_;
};

// A home folder of its own with the user's settings files, the crontab helpers as
// doubles and the journal collected.
class sandbox_t {
public:
  // HOME is switched before anything is written, so every path below lands in the temporary
  // folder. The panel file holds a quoted, out-of-range schedule, and its QuarantineKeep = Yes
  // disagrees with the monitor's No.
  sandbox_t() {
    char const* old = std::getenv("HOME");
    old_home_ = old != nullptr ? old : "";
    setenv("HOME", home_.path().c_str(), 1);
    std::filesystem::create_directories(ravlo_dir() + "/quarantine");
    write_file(panel_defaults(),
               "Schedule = 0 12 0\nSoundCommand = aplay -q\nUpdateType = 0\nUpdateTimeout = 180\n"
               "ScannerInfectedFiles = Report\nNotifyTimeout = 5\n");
    write_file(panel_file(),
               "Schedule = \"3 25 70\"\nSoundCommand = play\nUpdateType = 1\nUpdateTimeout = 120\n"
               "QuarantineKeep = Yes\nScannerInfectedFiles = Cure\nProxyPort = 8080\n"
               "Sounds = 1:1:2:/snd/alarm.wav\n");
    write_file(monitor_file(),
               "ScanFileTimeout = 2\nInfectedFiles = Move\nQuarantineKeep = No\n"
               "ExcludedPaths = /proc\n");
    write_file(ini_file(),
               "[Daemon]\nFileTimeout = 1\nUser = someone\n[Scanner]\nScanTimeout = 1\n[Updater]\n"
               "ProxyServer = old:1\n");
    panel.reset(new zu::zu_conf_t(panel_defaults()));
    panel->init_config(panel_file());
    // The template is written before the monitor is built on it, so the monitor's settings count
    // as read.
    write_file(monitor_template(), "ScanFileTimeout = 1\nInfectedFiles = Report\n");
    monitor.reset(new counting_guard_conf_t(monitor_template()));
    monitor->init_config(monitor_file());
  }
  // If HOME was unset before, it is left set to an empty string rather than removed.
  ~sandbox_t() { setenv("HOME", old_home_.c_str(), 1); }
  std::string ravlo_dir() const { return home_.path() + "/.ravlo"; }
  std::string panel_defaults() const { return home_.path() + "/defaults.conf"; }
  std::string panel_file() const { return ravlo_dir() + "/ravlo-zu.conf"; }
  std::string monitor_file() const { return ravlo_dir() + "/ravlo-marlix.conf"; }
  std::string monitor_template() const { return home_.path() + "/marlix-template.conf"; }
  std::string ini_file() const { return ravlo_dir() + "/ravlo32.ini"; }

  // Held by pointer so that a test can rebuild either one, for instance over a missing template.
  std::unique_ptr<zu::zu_conf_t> panel;
  std::unique_ptr<counting_guard_conf_t> monitor;
  crontab_double_t crontab;
  // What the window hands its peers: the journal and the error boxes shown among it.
  boost::shared_ptr<fake_settings_peers_t> peers{new fake_settings_peers_t};
  // These references bind into `peers`, which is declared above them and so already exists when
  // they are initialized.
  std::vector<std::string>& journal = peers->journal;
  std::vector<std::string>& warnings = peers->warnings;

private:
  zu_test::temp_dir_t home_;
  std::string old_home_;
};

}  // namespace settings_test
