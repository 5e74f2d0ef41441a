/*
 * Builds the single table of bound widgets that the settings window fills and stores, plus the
 * converters that move each row's value between a widget and the settings objects. Each row pairs
 * a widget name with its kind, page lock, keys and a field_access_t. The field_access_t's read and
 * write are plain function pointers, instantiated once per member pointer or per schedule index.
 * Reads hand int members to the widget as doubles. Writes truncate them back and leave the file
 * monitor's settings alone while it reports them not loaded. The table is built on the first call
 * and returned unchanged after that.
 */
#include "settings/settings_fields.h"

#include "common/guard_conf.h"
#include "common/zu_conf.h"
#include "settings/crontab.h"

#include <array>
#include <tuple>

namespace zu {

namespace {

// Spin buttons and sliders hold doubles; the settings keep what they show truncated.
field_value_t shown(int value) { return static_cast<double>(value); }
// Non-int members go into the variant unconverted; for an int member the overload above wins,
// since it is an exact match and not a template.
template <class T>
field_value_t shown(const T& value) {
  return value;
}
// Truncates toward zero: a spin button at 2.9 stores 2, one at -1.5 stores -1. std::get throws
// std::bad_variant_access if the value holds anything but a double.
void take(const field_value_t& value, int& member) { member = static_cast<int>(std::get<double>(value)); }
// The value must hold exactly the member's type; otherwise std::get throws std::bad_variant_access
// and the member is left as it was.
template <class T>
void take(const field_value_t& value, T& member) {
  member = std::get<T>(value);
}

// Member is a pointer to a data member, so each row gets its own reader and writer instantiation
// with no captured state, which lets the table hold bare function pointers.
template <auto Member>
field_value_t read_monitor(const guard_conf_t& monitor, const zu_conf_t&) {
  return shown(monitor.*Member);
}
// The window would otherwise store what it showed in place of settings it never read.
template <auto Member>
void write_monitor(const field_value_t& value, guard_conf_t& monitor, zu_conf_t&) {
  if (monitor.loaded()) take(value, monitor.*Member);
}
template <auto Member>
field_value_t read_panel(const guard_conf_t&, const zu_conf_t& panel) {
  return shown(panel.*Member);
}
// Unlike write_monitor, a panel value is always stored.
template <auto Member>
void write_panel(const field_value_t& value, guard_conf_t&, zu_conf_t& panel) {
  take(value, panel.*Member);
}

// The file tag names the settings file the row's keys stand in; read and write point at the
// instantiations for this Member.
template <auto Member>
constexpr field_access_t in_monitor{field_file_t::monitor, &read_monitor<Member>, &write_monitor<Member>};
template <auto Member>
constexpr field_access_t in_panel{field_file_t::panel, &read_panel<Member>, &write_panel<Member>};

// One box for both QuarantineKeep keys; the monitor's shows when its settings were
// read, else the panel's, which is then the only one the box writes.
field_value_t read_backup(const guard_conf_t& monitor, const zu_conf_t& panel) {
  return monitor.loaded() ? monitor.quarantine_keep : panel.quarantine_keep;
}
// The panel's copy is always written; the monitor's goes through write_monitor, so it is written
// only while the monitor's settings are loaded.
void write_backup(const field_value_t& value, guard_conf_t& monitor, zu_conf_t& panel) {
  take(value, panel.quarantine_keep);
  write_monitor<&guard_conf_t::quarantine_keep>(value, monitor, panel);
}
constexpr field_access_t both_backups{field_file_t::both, &read_backup, &write_backup};

// Both panel members travel as one pair, (type, minutes), because the period row's radio buttons,
// spin button and unit box edit them together.
field_value_t read_period(const guard_conf_t&, const zu_conf_t& panel) {
  return std::make_pair(panel.update_type, panel.update_timeout);
}
void write_period(const field_value_t& value, guard_conf_t&, zu_conf_t& panel) {
  // std::get throws if the value holds no pair<int, int>; otherwise both members are assigned at
  // once.
  std::tie(panel.update_type, panel.update_timeout) = std::get<std::pair<int, int>>(value);
}
constexpr field_access_t update_period{field_file_t::panel, &read_period, &write_period};

// Day, hour and minute of the scheduled-scan text, hour and minute held in range.
std::array<int, 3> schedule_numbers(const std::string& text) {
  // Zero-initialised, so any number parse_schedule leaves untouched reads as 0.
  std::array<int, 3> numbers{};
  parse_schedule(text, numbers[0], numbers[1], numbers[2]);
  // Only hour and minute are clamped; the day goes on as parsed.
  clamp_schedule(numbers[1], numbers[2]);
  return numbers;
}
// Each of the three spin buttons shows and rewrites its own number of the one text.
template <int Index>
field_value_t read_schedule(const guard_conf_t&, const zu_conf_t& panel) {
  return shown(schedule_numbers(panel.schedule)[Index]);
}
template <int Index>
void write_schedule(const field_value_t& value, guard_conf_t&, zu_conf_t& panel) {
  // The text is reparsed on every write, so the day, hour and minute rows, stored in that order,
  // build on each other. For example, text that parses as day 2, hour 3, minute 15, which the
  // clamp leaves as they are, becomes format_schedule(2, 7, 15) when hour 7 is written. The number
  // just written is not clamped here; that happens only when the text is next parsed.
  std::array<int, 3> numbers = schedule_numbers(panel.schedule);
  take(value, numbers[Index]);
  panel.schedule = format_schedule(numbers[0], numbers[1], numbers[2]);
}
template <int Index>
constexpr field_access_t schedule_part{field_file_t::panel, &read_schedule<Index>, &write_schedule<Index>};

// Null read and write leave the widget unfilled and its value never stored, and file none names no
// settings file.
constexpr field_access_t no_key{field_file_t::none, nullptr, nullptr};

}  // namespace

// Built once, on the first call; a function-local static's initialisation is thread-safe, and
// every later call returns the same vector, so filling and storing walk the same rows in the same
// order.
const std::vector<settings_field_t>& settings_fields() {
  using k = field_kind_t;
  using g = field_gate_t;
  typedef guard_conf_t m;
  typedef zu_conf_t p;
  // Some rows share widgets or keys: the three schedule spin buttons each edit "Schedule",
  // sounds_comboboxentry is a row of its own and also the first part of the sounds table, and the
  // period row edits two keys and lists its four other widgets in parts.
  static std::vector<settings_field_t> const fields = {
      {"guard_infected_combobox", k::infected_actions, g::monitor, {"InfectedFiles"}, in_monitor<&m::infected_files>},
      {"guard_incurable_combobox",
       k::incurable_actions,
       g::monitor,
       {"IncurableFiles"},
       in_monitor<&m::incurable_files>},
      {"guard_suspicious_combobox",
       k::other_actions,
       g::monitor,
       {"SuspiciousFiles"},
       in_monitor<&m::suspicious_files>},
      {"guard_adware_combobox", k::other_actions, g::monitor, {"ActionAdware"}, in_monitor<&m::action_adware>},
      {"guard_dialers_combobox", k::other_actions, g::monitor, {"ActionDialers"}, in_monitor<&m::action_dialers>},
      {"guard_jokes_combobox", k::other_actions, g::monitor, {"ActionJokes"}, in_monitor<&m::action_jokes>},
      {"guard_hacktools_combobox", k::other_actions, g::monitor, {"ActionHacktools"}, in_monitor<&m::action_hacktools>},
      {"guard_riskware_combobox", k::other_actions, g::monitor, {"ActionRiskware"}, in_monitor<&m::action_riskware>},
      {"guard_excluded_treeview",
       k::paths,
       g::monitor,
       {"ExcludedPaths"},
       in_monitor<&m::excluded_paths>,
       {"guard_add_exc_button", "guard_choose_exc_button", "guard_remove_exc_button"}},
      {"guard_maxfilesize_spinbutton",
       k::spin,
       g::monitor,
       {"MaxFileSizeToScan"},
       in_monitor<&m::max_file_size_to_scan>},
      {"guard_checkarchives_checkbutton", k::check, g::monitor, {"CheckArchives"}, in_monitor<&m::check_archives>},
      {"guard_maxtime_spinbutton", k::spin, g::monitor, {"ScanFileTimeout"}, in_monitor<&m::scan_file_timeout>},

      {"scanner_infected_combobox",
       k::infected_actions,
       g::scanner,
       {"ScannerInfectedFiles"},
       in_panel<&p::scanner_infected_files>},
      {"scanner_incurable_combobox",
       k::incurable_actions,
       g::scanner,
       {"ScannerIncurableFiles"},
       in_panel<&p::scanner_incurable_files>},
      {"scanner_suspicious_combobox",
       k::other_actions,
       g::scanner,
       {"ScannerSuspiciousFiles"},
       in_panel<&p::scanner_suspicious_files>},
      {"scanner_adware_combobox",
       k::other_actions,
       g::scanner,
       {"ScannerActionAdware"},
       in_panel<&p::scanner_action_adware>},
      {"scanner_dialers_combobox",
       k::other_actions,
       g::scanner,
       {"ScannerActionDialers"},
       in_panel<&p::scanner_action_dialers>},
      {"scanner_jokes_combobox",
       k::other_actions,
       g::scanner,
       {"ScannerActionJokes"},
       in_panel<&p::scanner_action_jokes>},
      {"scanner_hacktools_combobox",
       k::other_actions,
       g::scanner,
       {"ScannerActionHacktools"},
       in_panel<&p::scanner_action_hacktools>},
      {"scanner_riskware_combobox",
       k::other_actions,
       g::scanner,
       {"ScannerActionRiskware"},
       in_panel<&p::scanner_action_riskware>},
      {"scanner_excluded_treeview",
       k::paths,
       g::scanner,
       {"ScannerExcludedPaths"},
       in_panel<&p::scanner_excluded_paths>,
       {"scanner_add_exc_button", "scanner_choose_exc_button", "scanner_remove_exc_button"}},
      {"scanner_maxfilesize_spinbutton",
       k::spin,
       g::scanner,
       {"ScannerMaxFileSizeToScan"},
       in_panel<&p::scanner_max_file_size_to_scan>},
      {"scanner_checkarchives_checkbutton",
       k::check,
       g::scanner,
       {"ScannerCheckArchives"},
       in_panel<&p::scanner_check_archives>},
      {"scanner_maxtime_spinbutton",
       k::spin,
       g::scanner,
       {"ScannerScanFileTimeout"},
       in_panel<&p::scanner_scan_file_timeout>},

      {"save_backup_checkbutton", k::check, g::none, {"QuarantineKeep"}, both_backups},
      {"quarantine_timeout_hscale", k::slider, g::none, {"QuarantineTimeout"}, in_panel<&p::quarantine_timeout>},
      {"quarantine_size_hscale", k::slider, g::none, {"QuarantineSize"}, in_panel<&p::quarantine_size>},

      {"auto_radiobutton",
       k::period,
       g::updater,
       {"UpdateType", "UpdateTimeout"},
       update_period,
       {"every_radiobutton", "disable_radiobutton", "every_spinbutton", "every_combobox"}},
      {"use_proxy_checkbutton", k::check, g::updater, {"UseProxy"}, in_panel<&p::use_proxy>},
      {"http_proxy_entry", k::entry, g::updater, {"ProxyAddress"}, in_panel<&p::proxy_address>},
      {"http_port_spinbutton", k::spin, g::updater, {"ProxyPort"}, in_panel<&p::proxy_port>},
      {"use_auth_checkbutton", k::check, g::updater, {"UseProxyAuth"}, in_panel<&p::use_proxy_auth>},
      {"proxy_user_entry", k::entry, g::updater, {"ProxyUser"}, in_panel<&p::proxy_user>},
      {"proxy_pass_entry", k::entry, g::updater, {"ProxyPass"}, in_panel<&p::proxy_pass>},

      {"schedule_treeview", k::tree, g::none, {"ScanPathes"}, in_panel<&p::scan_pathes>},
      {"schedule_autostart_checkbox", k::check, g::none, {"AutoScan"}, in_panel<&p::auto_scan>},

      {"show_notifies_checkbutton", k::check, g::none, {"Notify"}, in_panel<&p::notify>},
      {"notify_timeout_hscale", k::slider, g::none, {"NotifyTimeout"}, in_panel<&p::notify_timeout>},
      {"play_sound_checkbutton", k::check, g::none, {"PlaySound"}, in_panel<&p::play_sound>},
      {"only_since_checkbutton", k::check, g::none, {"PlaySoundInterval"}, in_panel<&p::play_sound_interval>},
      {"play_since_spinbutton", k::spin, g::none, {"PlaySoundSince"}, in_panel<&p::play_sound_since>},
      {"play_to_spinbutton", k::spin, g::none, {"PlaySoundTo"}, in_panel<&p::play_sound_to>},
      // Bound only so that typing a file name re-counts the window's changes.
      {"sounds_comboboxentry", k::sound_files, g::none, {}, no_key},
      {"sounds_treeview",
       k::sounds,
       g::none,
       {"Sounds"},
       in_panel<&p::sounds>,
       {"sounds_comboboxentry", "play_sound_checkbutton", "show_notifies_checkbutton", "sounds_button",
        "sounds_open_button"}},
      {"use_command_checkbutton", k::check, g::none, {"SoundUseCommand"}, in_panel<&p::sound_use_command>},
      {"command_entry", k::entry, g::none, {"SoundCommand"}, in_panel<&p::sound_command>},

      {"schedule_day_spinbutton", k::spin, g::none, {"Schedule"}, schedule_part<0>},
      {"schedule_hour_spinbutton", k::spin, g::none, {"Schedule"}, schedule_part<1>},
      {"schedule_minute_spinbutton", k::spin, g::none, {"Schedule"}, schedule_part<2>},
  };
  return fields;
}

}  // namespace zu
