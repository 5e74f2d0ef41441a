#include "settings/settings.h"

#include "common/scanner_conf.h"
#include "settings/tests/settings_fixture.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>

namespace {

using settings_test::form_t;
using settings_test::sandbox_t;
using zu_test::pump;

class SettingsWindow : public zu_test::gui_test_t {
protected:
  void SetUp() override {
    gui_test_t::SetUp();
    settings.reset(new zu::settings_t(form.form(), *box.monitor, *box.panel));
    gtk_widget_show(w("window1"));
    pump();
  }
  void TearDown() override {
    gui_test_t::TearDown();
    settings.reset();
  }
  GtkWidget* w(const char* name) const { return form.get(name); }
  bool apply_sensitive() const { return GTK_WIDGET_SENSITIVE(w("apply_button")); }
  double spin(const char* name) const { return gtk_spin_button_get_value(GTK_SPIN_BUTTON(w(name))); }
  void set_spin(const char* name, double value) {
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(w(name)), value);
    pump();
  }
  void set_entry(const char* name, const char* text) {
    gtk_entry_set_text(GTK_ENTRY(w(name)), text);
    pump();
  }
  void set_check(const char* name, bool on) {
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w(name)), on);
    pump();
  }
  bool check(const char* name) const { return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w(name))); }
  std::string entry(const char* name) const { return gtk_entry_get_text(GTK_ENTRY(w(name))); }
  std::string combo(const char* name) const {
    gchar* text = gtk_combo_box_get_active_text(GTK_COMBO_BOX(w(name)));
    std::string value = text != nullptr ? text : "";
    g_free(text);
    return value;
  }
  void click(const char* name) {
    gtk_button_clicked(GTK_BUTTON(w(name)));
    pump();
  }
  std::string file(const std::string& path) const { return zu_test::read_file(path); }

  sandbox_t box;
  form_t form;
  std::unique_ptr<zu::settings_t> settings;
};

TEST_F(SettingsWindow, ShowsTheStoredSettingsWithApplyInsensitive) {
  EXPECT_FALSE(apply_sensitive());
  // A stored schedule out of range shows midnight, the quotes dropped.
  EXPECT_EQ(3, spin("schedule_day_spinbutton"));
  EXPECT_EQ(0, spin("schedule_hour_spinbutton"));
  EXPECT_EQ(0, spin("schedule_minute_spinbutton"));
  EXPECT_EQ("Cure", combo("scanner_infected_combobox"));
  EXPECT_EQ("Move", combo("guard_infected_combobox"));
  EXPECT_EQ("play", entry("command_entry"));
  EXPECT_EQ(2, spin("guard_maxtime_spinbutton"));
  // The monitor's QuarantineKeep wins over the panel's.
  EXPECT_FALSE(check("save_backup_checkbutton"));
  // 120 minutes of updating show as 2 hours.
  EXPECT_TRUE(check("every_radiobutton"));
  EXPECT_EQ(2, spin("every_spinbutton"));
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(w("hq_settings")));
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(w("guard_settings")));
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(w("scanner_conf_block_label")));
}

TEST_F(SettingsWindow, ApplyFollowsEditsAndTheirUndoing) {
  set_entry("command_entry", "paplay");
  EXPECT_TRUE(apply_sensitive());
  set_entry("command_entry", "play");
  EXPECT_FALSE(apply_sensitive());
  set_spin("guard_maxtime_spinbutton", 9);
  EXPECT_TRUE(apply_sensitive());
  set_spin("guard_maxtime_spinbutton", 2);
  EXPECT_FALSE(apply_sensitive());
}

TEST_F(SettingsWindow, ApplyWritesBothSettingsFilesTheScannerIniAndTheScanSchedule) {
  set_spin("guard_maxtime_spinbutton", 5);
  set_check("use_proxy_checkbutton", true);
  set_entry("http_proxy_entry", "proxy.lan");
  set_spin("http_port_spinbutton", 3128);
  set_check("schedule_autostart_checkbox", true);
  set_spin("schedule_day_spinbutton", 0);
  set_spin("schedule_hour_spinbutton", 23);
  set_spin("schedule_minute_spinbutton", 59);
  gtk_combo_box_set_active(GTK_COMBO_BOX(w("scanner_infected_combobox")), 3);  // Delete
  set_spin("scanner_maxfilesize_spinbutton", 2.7);
  pump();
  ASSERT_TRUE(apply_sensitive());
  click("apply_button");

  EXPECT_FALSE(apply_sensitive());
  EXPECT_EQ(1, box.monitor->restarts);
  zu::zu_conf_t panel(box.panel_defaults());
  panel.init_config(box.panel_file());
  EXPECT_EQ("0 23 59", panel.schedule);
  EXPECT_TRUE(panel.auto_scan);
  EXPECT_EQ("Delete", panel.scanner_infected_files);
  EXPECT_EQ(2, panel.scanner_max_file_size_to_scan);
  EXPECT_EQ("proxy.lan", panel.proxy_address);
  zu::guard_conf_t monitor(box.monitor_template());
  monitor.init_config(box.monitor_file());
  EXPECT_EQ(5, monitor.scan_file_timeout);
  EXPECT_EQ(std::vector<std::string>{"/proc"}, monitor.excluded_paths);
  zu::scanner_conf_t ini;
  ini.init_config(box.ini_file());
  EXPECT_EQ("proxy.lan:3128", ini.updater_proxy_server);
  EXPECT_EQ(300, ini.daemon_file_timeout);
  EXPECT_EQ(2, ini.scanner_max_file_size_to_extract);
  EXPECT_EQ("someone", ini.daemon_user);
  // The period was not edited: only the scan entry is written.
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"update-crontab.sh", "59", "23"}}), box.crontab.runs());
}

// Every row of the window maps its keys back to what it read: after one edit, OK
// rewrites that key alone.
TEST_F(SettingsWindow, OkAfterOneEditLeavesEveryOtherKeyAsItWas) {
  // Both files in their written form, with the one backup box agreeing in both, a
  // schedule within range and a row for every kind in the sounds table.
  box.panel->quarantine_keep = box.monitor->quarantine_keep;
  box.panel->schedule = "3 12 30";
  box.panel->sounds = {"1:1:0:/snd/a.wav", "0:1:1:", "1:1:2:/snd/alarm.wav", "0:0:3:/snd/off.wav",
                       "1:0:4:/snd/b.wav", "0:0:5:", "0:1:6:", "0:0:7:"};
  box.panel->store_config(true);
  box.monitor->store_config(true);
  settings->reset();
  std::string const panel_before = file(box.panel_file());
  std::string const monitor_before = file(box.monitor_file());
  ASSERT_NE(panel_before.find("SoundCommand = play\n"), std::string::npos) << panel_before;

  set_entry("command_entry", "paplay");
  click("ok_button");

  std::string expected = panel_before;
  expected.replace(expected.find("SoundCommand = play\n"), 20, "SoundCommand = paplay\n");
  EXPECT_EQ(expected, file(box.panel_file()));
  EXPECT_EQ(monitor_before, file(box.monitor_file()));
}

// The monitor's settings could not be read (their template is missing).
class SettingsWindowUnreadMonitor : public SettingsWindow {
protected:
  void SetUp() override {
    std::filesystem::remove(box.monitor_template());
    box.monitor.reset(new settings_test::counting_guard_conf_t(box.monitor_template()));
    box.monitor->init_config(box.monitor_file());
    SettingsWindow::SetUp();
  }
};

TEST_F(SettingsWindowUnreadMonitor, ShowsThePanelsBackupAndWritesNothingOfTheMonitor) {
  ASSERT_FALSE(box.monitor->loaded());
  std::string const monitor_before = file(box.monitor_file());
  // The panel keeps backups; the monitor's unread value must not switch them off.
  EXPECT_TRUE(check("save_backup_checkbutton"));

  set_entry("command_entry", "paplay");
  click("ok_button");

  zu::zu_conf_t panel(box.panel_defaults());
  panel.init_config(box.panel_file());
  EXPECT_TRUE(panel.quarantine_keep);
  EXPECT_EQ("paplay", panel.sound_command);
  EXPECT_EQ(monitor_before, file(box.monitor_file()));
  EXPECT_EQ(0, box.monitor->restarts);
  // Nor does the scanner ini get a time limit the monitor never had.
  zu::scanner_conf_t ini;
  ini.init_config(box.ini_file());
  EXPECT_EQ(1, ini.daemon_file_timeout);
}

TEST_F(SettingsWindow, OkWithNothingChangedWritesNothingAndHides) {
  std::string const before = file(box.panel_file());
  click("ok_button");
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(w("window1")));
  EXPECT_EQ(before, file(box.panel_file()));
  EXPECT_TRUE(box.crontab.runs().empty());
  EXPECT_EQ(0, box.monitor->restarts);
}

TEST_F(SettingsWindow, ChangedPeriodGoesToTheUpdaterHelper) {
  set_check("auto_radiobutton", true);
  click("ok_button");
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(w("window1")));
  auto const runs = box.crontab.runs();
  ASSERT_EQ(2u, runs.size());
  EXPECT_EQ((std::vector<std::string>{"update-system-crontab.sh", "*/30", "*", "*", "*", "*"}), runs[0]);
  EXPECT_EQ(0, box.panel->update_type);
}

TEST_F(SettingsWindow, ApplyWithoutScannerIniKeepsTheFilesAndStaysSensitive) {
  std::filesystem::remove(box.ini_file());
  std::string const before = file(box.panel_file());
  set_entry("command_entry", "paplay");
  click("apply_button");
  EXPECT_TRUE(apply_sensitive());
  EXPECT_EQ("paplay", box.panel->sound_command);  // the live settings already have it
  EXPECT_EQ(before, file(box.panel_file()));
  EXPECT_EQ(0, box.monitor->restarts);
}

TEST_F(SettingsWindow, KeepBackupWritesTheBoxIntoBothSettings) {
  set_entry("command_entry", "x");
  click("apply_button");
  EXPECT_FALSE(box.panel->quarantine_keep);
  EXPECT_FALSE(box.monitor->quarantine_keep);
}

TEST_F(SettingsWindow, SetDefaultThenCancelShowsTheLiveValuesAgain) {
  click("set_default_button");
  EXPECT_EQ(12, spin("schedule_hour_spinbutton"));
  EXPECT_TRUE(apply_sensitive());
  click("cancel_button");
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(w("window1")));
  EXPECT_EQ(0, spin("schedule_hour_spinbutton"));
  EXPECT_EQ("play", entry("command_entry"));
  EXPECT_FALSE(apply_sensitive());
}

TEST_F(SettingsWindow, LockedPagesKeepTheirValuesOnSetDefault) {
  settings->set_marlix_page_sensitive(false);
  settings->set_updater_page_sensitive(false);
  pump();
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(w("guard_conf_block_label")));
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(w("marlix_page_1")));
  click("set_default_button");
  EXPECT_EQ("Move", combo("guard_infected_combobox"));
  EXPECT_EQ(2, spin("guard_maxtime_spinbutton"));
  EXPECT_TRUE(check("every_radiobutton"));
  // Ungated pages are refilled.
  EXPECT_EQ(12, spin("schedule_hour_spinbutton"));
  settings->set_marlix_page_sensitive(true);
  pump();
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(w("guard_conf_block_label")));
}

TEST_F(SettingsWindow, FillGuardActionsMarksOnlyTheMonitorBlockUnchanged) {
  box.monitor->infected_files = "Delete";
  settings->set_marlix_page_sensitive(false);
  settings->fill_guard_actions(*box.monitor);
  pump();
  EXPECT_EQ("Move", combo("guard_infected_combobox"));
  settings->set_marlix_page_sensitive(true);
  settings->fill_guard_actions(*box.monitor);
  pump();
  EXPECT_EQ("Delete", combo("guard_infected_combobox"));
  EXPECT_FALSE(apply_sensitive());
  set_entry("command_entry", "other");
  settings->fill_guard_actions(*box.monitor);
  pump();
  EXPECT_TRUE(apply_sensitive());
}

TEST_F(SettingsWindow, ResetShowsTheLiveSettings) {
  box.panel->sound_command = "from the agent";
  settings->reset();
  pump();
  EXPECT_EQ("from the agent", entry("command_entry"));
  EXPECT_FALSE(apply_sensitive());
}

void read_entry_on_destroy(GtkWidget*, gpointer data) {
  auto* probe = static_cast<std::pair<GtkWidget*, std::string*>*>(data);
  *probe->second = gtk_entry_get_text(GTK_ENTRY(probe->first));
}

TEST_F(SettingsWindow, DestroyingTheWindowRefillsLikeCancel) {
  set_entry("command_entry", "paplay");
  std::string seen;
  std::pair<GtkWidget*, std::string*> probe(w("command_entry"), &seen);
  // Runs after the window's own destroy handler, while the entry still exists.
  g_signal_connect(w("window1"), "destroy", G_CALLBACK(read_entry_on_destroy), &probe);
  form.forget_window();
  gtk_widget_destroy(w("window1"));
  EXPECT_EQ("play", seen);
  EXPECT_EQ("play", box.panel->sound_command);
}

}  // namespace
