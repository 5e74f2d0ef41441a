#include "settings/settings.h"

#include "common/scanner_conf.h"
#include "settings/hq_settings.h"
#include "settings/settings_fields.h"
#include "settings/tests/settings_fixture.h"
#include "test_support/env_guard.h"
#include "zulan/zu_agent.h"
#include "zulan/zu_globals.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include <unistd.h>

namespace {

using settings_test::form_t;
using settings_test::sandbox_t;
using zu::field_kind_t;
using zu::settings_field_t;
using zu_test::pump;

std::string combo_text(GtkWidget* box) {
  zu::gchar_ptr const text(gtk_combo_box_get_active_text(GTK_COMBO_BOX(box)));
  return text ? text.get() : "";
}

// The top-level rows of a tree view's model, the text, number and flag cells of each.
std::string model_text(GtkWidget* view) {
  GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
  std::string text;
  GtkTreeIter row;
  for (bool more = gtk_tree_model_get_iter_first(model, &row); more; more = gtk_tree_model_iter_next(model, &row)) {
    for (int column = 0; column < gtk_tree_model_get_n_columns(model); ++column) {
      GValue value = G_VALUE_INIT;
      gtk_tree_model_get_value(model, &row, column, &value);
      if (G_VALUE_HOLDS_BOOLEAN(&value))
        text += g_value_get_boolean(&value) ? "yes" : "no";
      else if (G_VALUE_HOLDS_INT(&value))
        text += std::to_string(g_value_get_int(&value));
      else if (G_VALUE_HOLDS_STRING(&value) && g_value_get_string(&value) != nullptr)
        text += g_value_get_string(&value);
      g_value_unset(&value);
      text += '|';
    }
    text += '\n';
  }
  return text;
}

std::string toggle_text(GtkWidget* button) {
  return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button)) ? "on" : "off";
}

// What a row's widget shows, as text that two windows can be compared by.
std::string shown(const form_t& form, const settings_field_t& row) {
  GtkWidget* widget = form.get(row.widget);
  switch (row.kind) {
    case field_kind_t::spin: return std::to_string(gtk_spin_button_get_value(GTK_SPIN_BUTTON(widget)));
    case field_kind_t::slider: return std::to_string(gtk_range_get_value(GTK_RANGE(widget)));
    case field_kind_t::check: return toggle_text(widget);
    case field_kind_t::entry: return gtk_entry_get_text(GTK_ENTRY(widget));
    case field_kind_t::infected_actions:
    case field_kind_t::incurable_actions:
    case field_kind_t::other_actions:
    case field_kind_t::sound_files: return combo_text(widget);
    case field_kind_t::paths:
    case field_kind_t::tree:
    case field_kind_t::sounds: return model_text(widget);
    case field_kind_t::period:
      return toggle_text(widget) + toggle_text(form.get(row.parts[0])) + toggle_text(form.get(row.parts[1])) + " " +
             std::to_string(gtk_spin_button_get_value(GTK_SPIN_BUTTON(form.get(row.parts[2])))) + " " +
             std::to_string(gtk_combo_box_get_active(GTK_COMBO_BOX(form.get(row.parts[3]))));
  }
  return "";
}

// Whether the form's widget is of the GTK type the row's view is built on.
bool fits(GtkWidget* widget, field_kind_t kind) {
  switch (kind) {
    case field_kind_t::spin: return GTK_IS_SPIN_BUTTON(widget);
    case field_kind_t::slider: return GTK_IS_RANGE(widget);
    case field_kind_t::check: return GTK_IS_TOGGLE_BUTTON(widget);
    case field_kind_t::entry: return GTK_IS_ENTRY(widget) && !GTK_IS_SPIN_BUTTON(widget);
    case field_kind_t::infected_actions:
    case field_kind_t::incurable_actions:
    case field_kind_t::other_actions: return GTK_IS_COMBO_BOX(widget) && !GTK_IS_COMBO_BOX_ENTRY(widget);
    case field_kind_t::sound_files: return GTK_IS_COMBO_BOX_ENTRY(widget);
    case field_kind_t::paths:
    case field_kind_t::tree:
    case field_kind_t::sounds: return GTK_IS_TREE_VIEW(widget);
    case field_kind_t::period: return GTK_IS_RADIO_BUTTON(widget);
  }
  return false;
}

// One step up within the range, or down from its top; a whole step, since the settings
// keep whole numbers.
double stepped(GtkAdjustment* range) {
  double const value = gtk_adjustment_get_value(range);
  return value + 1 <= gtk_adjustment_get_upper(range) - gtk_adjustment_get_page_size(range) ? value + 1 : value - 1;
}

// The keys of a settings file's text, each with its line; a key under a section header
// is named "section/key".
std::map<std::string, std::string> keyed_lines(const std::string& text) {
  std::map<std::string, std::string> lines;
  std::istringstream in(text);
  std::string section;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] == '[') {
      section = line.substr(1, line.find(']') - 1) + "/";
      continue;
    }
    std::size_t const equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string key = line.substr(0, equals);
    key.erase(key.find_last_not_of(' ') + 1);
    lines[section + key] = line;
  }
  return lines;
}

// The text of a settings file without sections, each key of `values` set to its value.
std::string with_values(const std::string& text, const std::map<std::string, std::string>& values) {
  std::map<std::string, std::string> lines = keyed_lines(text);
  for (auto const& value : values) lines[value.first] = value.first + " = " + value.second;
  std::string out;
  for (auto const& line : lines) out += line.second + "\n";
  return out;
}

// The text of a settings file with the line of each key of `values` ("section/key" under
// a header) set to that value in place; every other line as it was.
std::string with_lines(std::string text, const std::map<std::string, std::string>& values) {
  std::map<std::string, std::string> const lines = keyed_lines(text);
  for (auto const& value : values) {
    std::string const& line = lines.at(value.first);
    std::string const key = value.first.substr(value.first.find('/') + 1);
    text.replace(text.find(line + "\n"), line.size(), key + " = " + value.second);
  }
  return text;
}

// The keys whose lines differ between two texts of a settings file.
std::set<std::string> rewritten(const std::string& before, const std::string& after) {
  std::map<std::string, std::string> const old_lines = keyed_lines(before);
  std::map<std::string, std::string> const new_lines = keyed_lines(after);
  std::set<std::string> keys;
  for (auto const& line : old_lines) {
    auto const found = new_lines.find(line.first);
    if (found == new_lines.end() || found->second != line.second) keys.insert(line.first);
  }
  for (auto const& line : new_lines)
    if (old_lines.count(line.first) == 0) keys.insert(line.first);
  return keys;
}

class SettingsWindow : public zu_test::gui_test_t {
protected:
  void SetUp() override {
    gui_test_t::SetUp();
    settings.reset(
        new zu::settings_t(form.form(), *box.monitor, *box.panel, box.peers,
                           boost::shared_ptr<zu::hq_agent_if>(new zu::client_hq_agent_t(*zu::agent(), box.peers))));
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
  std::string combo(const char* name) const { return combo_text(w(name)); }
  void click(const char* name) {
    gtk_button_clicked(GTK_BUTTON(w(name)));
    pump();
  }
  std::string file(const std::string& path) const { return zu_test::read_file(path); }
  // The three files in their written form, with the one backup box agreeing in both, a
  // schedule within range and a row for every kind in the sounds table, and the window
  // showing them: a store then rewrites only what was edited. The scanner ini keeps
  // values that disagree with the window's settings, which only an edit of their rows
  // may replace.
  void store_written_form() {
    box.panel->quarantine_keep = box.monitor->quarantine_keep;
    box.panel->schedule = "3 12 30";
    box.panel->sounds = {
        "1:1:0:/snd/a.wav", "0:1:1:", "1:1:2:/snd/alarm.wav", "0:0:3:/snd/off.wav", "1:0:4:/snd/b.wav", "0:0:5:",
        "0:1:6:",           "0:0:7:"};
    box.panel->store_config(true);
    box.monitor->store_config(true);
    zu::scanner_conf_t ini;
    ini.init_config(box.ini_file());
    ini.updater_proxy_login = "old-user";
    ini.updater_proxy_password = "old-pass";
    ini.scanner_max_file_size_to_extract = 5;
    ini.store_config(box.ini_file(), true);
    settings->reset();
  }
  // Stores values in both files that the rows' widgets cannot show as they stand, reads
  // the files again into the live settings, stores them in their written form and shows
  // them: every row's keys keep their text unless that row is edited. A check box shows
  // every truth value, so its rows keep what they hold.
  void store_unshowable_values() {
    std::string const not_utf8 = "caf\xe9";
    settings_test::write_file(
        box.panel_file(),
        with_values(file(box.panel_file()), {{"ScannerInfectedFiles", "move"},
                                             {"ScannerIncurableFiles", "move"},
                                             {"ScannerSuspiciousFiles", "move"},
                                             {"ScannerActionAdware", "move"},
                                             {"ScannerActionDialers", "move"},
                                             {"ScannerActionJokes", "move"},
                                             {"ScannerActionHacktools", "move"},
                                             {"ScannerActionRiskware", "move"},
                                             {"ScannerExcludedPaths", "$HOME/odd,/proc"},
                                             {"ScannerMaxFileSizeToScan", "-5"},
                                             {"ScannerScanFileTimeout", "-5"},
                                             {"QuarantineTimeout", "500"},
                                             {"QuarantineSize", "500"},
                                             {"UpdateType", "1"},
                                             {"UpdateTimeout", "200001"},
                                             {"ProxyAddress", not_utf8},
                                             {"ProxyPort", "70000"},
                                             {"ProxyUser", not_utf8},
                                             {"ProxyPass",
                                              "s\xe9"
                                              "cret"},
                                             {"ScanPathes", "$HOME"},
                                             {"NotifyTimeout", "500"},
                                             {"PlaySoundSince", "30"},
                                             {"PlaySoundTo", "30"},
                                             {"Sounds",
                                              "1:1:0:$HOME/a.wav,0:1:1:,1:1:2:/snd/alarm.wav,0:0:3:/snd/off.wav,"
                                              "1:0:4:/snd/b.wav,0:0:5:,0:1:6:,0:0:7:,1:1:9:/snd/no-kind.wav"},
                                             {"SoundCommand", std::string("play\0 -q", 8)},
                                             {"Schedule", "-5 12 30"}}));
    settings_test::write_file(box.monitor_file(),
                              with_values(file(box.monitor_file()), {{"InfectedFiles", "move"},
                                                                     {"IncurableFiles", "move"},
                                                                     {"SuspiciousFiles", "move"},
                                                                     {"ActionAdware", "move"},
                                                                     {"ActionDialers", "move"},
                                                                     {"ActionJokes", "move"},
                                                                     {"ActionHacktools", "move"},
                                                                     {"ActionRiskware", "move"},
                                                                     {"ExcludedPaths", "$HOME/odd,/proc"},
                                                                     {"MaxFileSizeToScan", "-5"},
                                                                     {"ScanFileTimeout", "40000000"}}));
    box.panel->init_config(box.panel_file());
    box.monitor->init_config(box.monitor_file());
    box.panel->store_config(true);
    box.monitor->store_config(true);
    settings->reset();
    pump();
  }
  // Edits a row's widget as a user would, to a value it does not show yet.
  void edit(const settings_field_t& row) {
    GtkWidget* widget = w(row.widget);
    switch (row.kind) {
      case field_kind_t::spin: {
        GtkSpinButton* spin = GTK_SPIN_BUTTON(widget);
        gtk_spin_button_set_value(spin, stepped(gtk_spin_button_get_adjustment(spin)));
        break;
      }
      case field_kind_t::slider:
        gtk_range_set_value(GTK_RANGE(widget), stepped(gtk_range_get_adjustment(GTK_RANGE(widget))));
        break;
      case field_kind_t::check: gtk_button_clicked(GTK_BUTTON(widget)); break;
      case field_kind_t::entry: gtk_entry_set_text(GTK_ENTRY(widget), (entry(row.widget) + "-edited").c_str()); break;
      case field_kind_t::infected_actions:
      case field_kind_t::incurable_actions:
      case field_kind_t::other_actions: {
        GtkComboBox* actions = GTK_COMBO_BOX(widget);
        int const items = gtk_tree_model_iter_n_children(gtk_combo_box_get_model(actions), nullptr);
        gtk_combo_box_set_active(actions, (gtk_combo_box_get_active(actions) + 1) % items);
        break;
      }
      case field_kind_t::sound_files: break;  // it holds no setting
      case field_kind_t::paths:
        click(row.parts[0]);  // Add, answered by the chooser peer
        break;
      case field_kind_t::tree: zu_test::toggle_cell(GTK_TREE_VIEW(widget), 0, "0"); break;
      case field_kind_t::period:
        set_check(check(row.widget) ? row.parts[1] : row.widget, true);  // "disable", else "auto"
        break;
      case field_kind_t::sounds:
        // Not the first row, which the Sound master switch follows.
        zu_test::toggle_cell(GTK_TREE_VIEW(widget), 2, "1");
        break;
    }
    pump();
  }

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
  store_written_form();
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

// The sounds table and its two master switches move each other: a switch rewrites its
// whole column, and a click in a column sets the switch to the column's first row.
std::set<std::string> also_written(const std::string& widget) {
  if (widget == "play_sound_checkbutton" || widget == "show_notifies_checkbutton") return {"Sounds"};
  if (widget == "sounds_treeview") return {"PlaySound", "Notify"};
  return {};
}

// The scanner ini keys made from a settings key of the window.
std::set<std::string> ini_keys_of(const std::string& key) {
  static std::map<std::string, std::set<std::string>> const keys = {
      {"UseProxy", {"Updater/ProxyServer", "Updater/ProxyLogin", "Updater/ProxyPassword"}},
      {"ProxyAddress", {"Updater/ProxyServer"}},
      {"ProxyPort", {"Updater/ProxyServer"}},
      {"UseProxyAuth", {"Updater/ProxyLogin", "Updater/ProxyPassword"}},
      {"ProxyUser", {"Updater/ProxyLogin"}},
      {"ProxyPass", {"Updater/ProxyPassword"}},
      {"ScannerMaxFileSizeToScan", {"Scanner/MaxFileSizeToExtract"}},
      {"ScannerScanFileTimeout", {"Scanner/ScanTimeout"}},
      {"ScanFileTimeout", {"Daemon/FileTimeout"}},
  };
  auto const found = keys.find(key);
  return found != keys.end() ? found->second : std::set<std::string>();
}

// Walks every row of the window's field table: its widgets are in the form and of the
// type its view needs; every row holds a stored value its widget cannot show as it
// stands; an edit through the widget makes OK rewrite the row's keys and no other, in
// each of the three files; and a window built afresh on the written files shows every
// edit.
TEST_F(SettingsWindow, EveryFieldWritesItsOwnKeysAndShowsThemWhenRead) {
  store_written_form();
  store_unshowable_values();
  box.peers->chooser = [](const std::string&, int) { return std::string("/edited/path"); };
  std::set<std::string> bound;
  for (settings_field_t const& row : zu::settings_fields()) {
    SCOPED_TRACE(row.widget);
    EXPECT_TRUE(bound.insert(row.widget).second) << "bound twice";
    ASSERT_NO_THROW(w(row.widget));
    ASSERT_TRUE(fits(w(row.widget), row.kind));
    for (auto part = std::begin(row.parts); part != std::end(row.parts) && *part != nullptr; ++part)
      EXPECT_NO_THROW(w(*part)) << *part;
    // A row with keys is filled and stored; the one without is neither.
    bool const keyed = row.keys[0] != nullptr;
    EXPECT_EQ(keyed, row.access.read != nullptr);
    EXPECT_EQ(keyed, row.access.write != nullptr);
    EXPECT_EQ(keyed, row.access.file != zu::field_file_t::none);
    if (!keyed) continue;

    std::string const panel_before = file(box.panel_file());
    std::string const monitor_before = file(box.monitor_file());
    std::string const ini_before = file(box.ini_file());
    std::string const shown_before = shown(form, row);
    edit(row);
    ASSERT_NE(shown_before, shown(form, row)) << "the edit changed nothing";
    click("ok_button");

    std::set<std::string> allowed = also_written(row.widget);
    for (char const* key : row.keys)
      if (key != nullptr) allowed.insert(key);
    std::set<std::string> const panel_keys = rewritten(panel_before, file(box.panel_file()));
    std::set<std::string> const monitor_keys = rewritten(monitor_before, file(box.monitor_file()));
    bool const in_panel = row.access.file == zu::field_file_t::panel || row.access.file == zu::field_file_t::both;
    bool const in_monitor = row.access.file == zu::field_file_t::monitor || row.access.file == zu::field_file_t::both;
    EXPECT_EQ(in_panel, !panel_keys.empty());
    EXPECT_EQ(in_monitor, !monitor_keys.empty());
    for (std::string const& key : panel_keys) EXPECT_EQ(1u, allowed.count(key)) << "panel key " << key;
    for (std::string const& key : monitor_keys) EXPECT_EQ(1u, allowed.count(key)) << "monitor key " << key;
    std::set<std::string> mirrored;
    for (std::string const& key : allowed) mirrored.merge(ini_keys_of(key));
    for (std::string const& key : rewritten(ini_before, file(box.ini_file())))
      EXPECT_EQ(1u, mirrored.count(key)) << "scanner ini key " << key;
  }
  box.peers->chooser.clear();

  zu::zu_conf_t panel(box.panel_defaults());
  panel.init_config(box.panel_file());
  settings_test::counting_guard_conf_t monitor(box.monitor_template());
  monitor.init_config(box.monitor_file());
  form_t fresh_form;
  zu::settings_t fresh(fresh_form.form(), monitor, panel, box.peers,
                       boost::shared_ptr<zu::hq_agent_if>(new zu::client_hq_agent_t(*zu::agent(), box.peers)));
  for (settings_field_t const& row : zu::settings_fields()) {
    SCOPED_TRACE(row.widget);
    EXPECT_EQ(shown(form, row), shown(fresh_form, row));
  }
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
  // The scan's schedule rows were not touched: its helper does not run.
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"update-system-crontab.sh", "*/30", "*", "*", "*", "*"}}),
            box.crontab.runs());
  EXPECT_EQ(0, box.panel->update_type);
}

// A crontab helper that is missing or fails leaves the entry as it was: the journal
// says why, the user is told the schedule was not stored, and OK leaves the window open.
TEST_F(SettingsWindow, ScheduleThatWasNotStoredIsReportedAndOkKeepsTheWindowOpen) {
  struct row_t {
    const char* name;
    bool period_changed;  // else only the scan schedule is written
    bool helpers_missing;
    std::vector<std::string> journal_starts;
  } const rows[] = {
      {"ScanHelperFails", false, false, {"Settings|6|Cannot store the scan schedule - the crontab helper "}},
      {"BothHelpersFail",
       true,
       false,
       {"Settings|6|Cannot store updater settings - the crontab helper ",
        "Settings|6|Cannot store the scan schedule - the crontab helper "}},
      {"HelpersMissing", false, true, {"Settings|6|Cannot store the scan schedule - the crontab helper "}},
  };
  for (const row_t& row : rows) {
    SCOPED_TRACE(row.name);
    settings->reset();
    box.journal.clear();
    box.warnings.clear();
    gtk_widget_show(w("window1"));
    zu_test::env_guard_t status("CRONTAB_DOUBLE_STATUS", "1");
    std::string const scripts = box.crontab.dir() + "/scripts";
    if (row.helpers_missing) zu::set_crontab_scripts_dir(box.crontab.dir() + "/nowhere");
    set_spin("schedule_hour_spinbutton", spin("schedule_hour_spinbutton") == 5 ? 6 : 5);
    if (row.period_changed) set_check(check("auto_radiobutton") ? "disable_radiobutton" : "auto_radiobutton", true);
    click("ok_button");
    zu::set_crontab_scripts_dir(scripts);

    EXPECT_TRUE(GTK_WIDGET_VISIBLE(w("window1"))) << "OK closed the window as if all were stored";
    ASSERT_EQ(row.journal_starts.size(), box.journal.size());
    for (std::size_t i = 0; i < box.journal.size(); ++i)
      EXPECT_EQ(0u, box.journal[i].find(row.journal_starts[i])) << box.journal[i];
    std::string const ending = row.helpers_missing ? " is missing - No such file or directory" : " ended with status 1";
    EXPECT_NE(std::string::npos, box.journal.back().find(ending)) << box.journal.back();
    ASSERT_EQ(1u, box.warnings.size());
    EXPECT_EQ(0u, box.warnings[0].find("The schedule was not stored: the crontab helper ")) << box.warnings[0];
  }
  // A helper that works again lets OK close the window.
  set_spin("schedule_hour_spinbutton", spin("schedule_hour_spinbutton") == 7 ? 8 : 7);
  click("ok_button");
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(w("window1")));
}

// Numbers whose text does not read: the window shows the value the settings use in their
// place, and an OK that changed another row leaves every such line as it was, in the
// panel's file, the monitor's and the scanner ini's mirrored keys.
TEST_F(SettingsWindow, OkOfAnUnrelatedRowKeepsNumbersThatDoNotRead) {
  settings_test::write_file(box.panel_defaults(), file(box.panel_defaults()) + "ProxyPort = 3128\n");
  box.panel->init_config(box.panel_file());
  box.panel->scanner_scan_file_timeout = 6;
  store_written_form();
  int const restarts = box.monitor->restarts;
  for (const char* text : {"99999999999", "-99999999999", "4294967297", "12abc", "", "\"1 2\""}) {
    SCOPED_TRACE(text);
    settings_test::write_file(box.panel_file(),
                              with_lines(file(box.panel_file()), {{"ProxyPort", text}, {"NotifyTimeout", text}}));
    settings_test::write_file(box.monitor_file(),
                              with_lines(file(box.monitor_file()), {{"ZUWaitTimeout", text}, {"NumberThreads", text}}));
    settings_test::write_file(box.ini_file(), with_lines(file(box.ini_file()), {{"Scanner/ScanTimeout", text},
                                                                                {"Scanner/MaxFileSizeToExtract", text},
                                                                                {"Daemon/FileTimeout", text}}));
    box.panel->init_config(box.panel_file());
    box.monitor->init_config(box.monitor_file());
    settings->reset();
    gtk_widget_show(w("window1"));
    pump();
    EXPECT_EQ(3128, spin("http_port_spinbutton"));
    EXPECT_EQ(5, gtk_range_get_value(GTK_RANGE(w("notify_timeout_hscale"))));
    std::string const panel_before = file(box.panel_file());
    std::string const monitor_before = file(box.monitor_file());
    std::string const ini_before = file(box.ini_file());

    set_entry("command_entry", (entry("command_entry") + "x").c_str());
    click("ok_button");

    EXPECT_FALSE(GTK_WIDGET_VISIBLE(w("window1")));
    EXPECT_EQ(std::set<std::string>{"SoundCommand"}, rewritten(panel_before, file(box.panel_file())));
    EXPECT_EQ(monitor_before, file(box.monitor_file()));
    EXPECT_EQ(ini_before, file(box.ini_file()));
    EXPECT_EQ(restarts, box.monitor->restarts);
  }
  // A row the user sets writes its number, even the one the unreadable text gave way to.
  std::string const ini_before = file(box.ini_file());
  set_spin("scanner_maxtime_spinbutton", 0);
  click("ok_button");
  EXPECT_EQ(std::set<std::string>{"Scanner/ScanTimeout"}, rewritten(ini_before, file(box.ini_file())));
  EXPECT_NE(std::string::npos, file(box.ini_file()).find("\nScanTimeout = 0\n"));
}

// A line break the installed defaults hold escaped is written escaped into the user's
// file, and OK closes the window only once the file is written.
TEST_F(SettingsWindow, OkWritesALineBreakOfTheInstalledDefaultsEscaped) {
  settings_test::write_file(box.panel_defaults(), file(box.panel_defaults()) + "RootCommand = \"gksu\\nsudo\"\n");
  box.panel->init_config(box.panel_file());
  settings->reset();
  set_entry("command_entry", "paplay");
  click("ok_button");
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(w("window1")));
  EXPECT_TRUE(box.warnings.empty());
  std::string const written = file(box.panel_file());
  EXPECT_NE(std::string::npos, written.find("\nRootCommand = gksu\\nsudo\n")) << written;
  EXPECT_NE(std::string::npos, written.find("\nSoundCommand = paplay\n")) << written;
  zu::zu_conf_t panel(box.panel_defaults());
  panel.init_config(box.panel_file());
  EXPECT_EQ("gksu\nsudo", panel.root_command);
}

// A settings file that cannot be written keeps the window open with the reason, and
// Apply sensitive; once it can be written, OK stores and closes.
TEST_F(SettingsWindow, OkWhoseWriteFailsKeepsTheWindowOpen) {
  struct row_t {
    const char* name;
    std::string blocked;  // the file whose place a folder takes, or empty
    bool read_only;       // the user's settings folder is read-only
  } const rows[] = {
      {"PanelFileIsAFolder", box.panel_file(), false},
      {"MonitorFileIsAFolder", box.monitor_file(), false},
      {"ScannerIniIsAFolder", box.ini_file(), false},
      {"ReadOnlyFolder", "", true},
  };
  for (const row_t& row : rows) {
    SCOPED_TRACE(row.name);
    // The superuser writes into a read-only folder all the same.
    if (row.read_only && ::geteuid() == 0) continue;
    settings->reset();
    gtk_widget_show(w("window1"));
    box.warnings.clear();
    std::string const command = std::string("play-") + row.name;
    std::string saved;
    if (!row.blocked.empty()) {
      saved = file(row.blocked);
      std::filesystem::remove(row.blocked);
      std::filesystem::create_directory(row.blocked);
    }
    if (row.read_only)
      std::filesystem::permissions(box.ravlo_dir(),
                                   std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    set_entry("command_entry", command.c_str());
    click("ok_button");

    EXPECT_TRUE(GTK_WIDGET_VISIBLE(w("window1"))) << "OK closed the window as if all were stored";
    EXPECT_TRUE(apply_sensitive());
    ASSERT_EQ(1u, box.warnings.size());
    EXPECT_EQ(0u, box.warnings[0].find("The settings were not stored: ")) << box.warnings[0];

    if (!row.blocked.empty()) {
      std::filesystem::remove(row.blocked);
      settings_test::write_file(row.blocked, saved);
    }
    if (row.read_only) std::filesystem::permissions(box.ravlo_dir(), std::filesystem::perms::owner_all);
    click("ok_button");
    EXPECT_FALSE(GTK_WIDGET_VISIBLE(w("window1")));
    EXPECT_FALSE(apply_sensitive());
    zu::zu_conf_t panel(box.panel_defaults());
    panel.init_config(box.panel_file());
    EXPECT_EQ(command, panel.sound_command);
  }
}

// The scan's crontab helper runs only for a change of the schedule's rows; one that is
// missing or fails takes those rows back in the window and in the stored settings, says
// so, and keeps the window open, while the other rows are stored.
TEST_F(SettingsWindow, ScanScheduleHelperRunsForItsRowsAndAFailureTakesThemBack) {
  enum helper_t { present, missing, failing };
  struct row_t {
    const char* name;
    bool schedule_changed;
    helper_t helper;
  } const rows[] = {
      {"UnchangedPresent", false, present}, {"UnchangedMissing", false, missing}, {"UnchangedFailing", false, failing},
      {"ChangedPresent", true, present},    {"ChangedMissing", true, missing},    {"ChangedFailing", true, failing},
  };
  std::string const scripts = box.crontab.dir() + "/scripts";
  for (const row_t& row : rows) {
    SCOPED_TRACE(row.name);
    settings->reset();
    gtk_widget_show(w("window1"));
    box.journal.clear();
    box.warnings.clear();
    std::size_t const runs = box.crontab.runs().size();
    bool const auto_scan = check("schedule_autostart_checkbox");
    zu_test::env_guard_t status("CRONTAB_DOUBLE_STATUS", row.helper == failing ? "1" : "0");
    if (row.helper == missing) zu::set_crontab_scripts_dir(box.crontab.dir() + "/nowhere");
    std::string const command = std::string("play-") + row.name;
    set_entry("command_entry", command.c_str());
    if (row.schedule_changed) set_check("schedule_autostart_checkbox", !auto_scan);
    click("ok_button");
    zu::set_crontab_scripts_dir(scripts);

    bool const stored = !row.schedule_changed || row.helper == present;
    bool const scheduled = row.schedule_changed && row.helper == present ? !auto_scan : auto_scan;
    EXPECT_EQ(!stored, GTK_WIDGET_VISIBLE(w("window1")));
    EXPECT_FALSE(apply_sensitive()) << "everything else was stored";
    EXPECT_EQ(runs + (row.schedule_changed && row.helper != missing ? 1 : 0), box.crontab.runs().size());
    EXPECT_EQ(scheduled, check("schedule_autostart_checkbox"));
    EXPECT_EQ(scheduled, box.panel->auto_scan);
    zu::zu_conf_t panel(box.panel_defaults());
    panel.init_config(box.panel_file());
    EXPECT_EQ(scheduled, panel.auto_scan);
    EXPECT_EQ(command, panel.sound_command);
    ASSERT_EQ(stored ? 0u : 1u, box.warnings.size());
    ASSERT_EQ(stored ? 0u : 1u, box.journal.size());
    if (stored) continue;
    EXPECT_EQ(0u, box.warnings[0].find("The schedule was not stored: the crontab helper ")) << box.warnings[0];
    EXPECT_EQ(0u, box.journal[0].find("Settings|6|Cannot store the scan schedule - the crontab helper "))
        << box.journal[0];
  }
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

// The one box stands for both QuarantineKeep keys: untouched, each keeps its own value
// (the box shows the monitor's); edited, both take the box's.
TEST_F(SettingsWindow, KeepBackupWritesTheBoxIntoBothSettingsWhenEdited) {
  set_entry("command_entry", "x");
  click("apply_button");
  EXPECT_TRUE(box.panel->quarantine_keep);
  EXPECT_FALSE(box.monitor->quarantine_keep);
  set_check("save_backup_checkbutton", true);
  click("apply_button");
  EXPECT_TRUE(box.panel->quarantine_keep);
  EXPECT_TRUE(box.monitor->quarantine_keep);
  set_check("save_backup_checkbutton", false);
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
