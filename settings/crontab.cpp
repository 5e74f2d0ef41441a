/*
 * Builds and runs the shell commands that write the scheduled scan and the updater's schedule into
 * crontab through two helper scripts kept in a settable directory. Schedule text "day hour minute"
 * is parsed and clamped before the hour and minute become arguments, while an updater period
 * becomes a cron time field with its asterisks escaped. The update functions throw when a helper
 * is missing or fails. The store functions wrap them, log the failure, write it to the journal
 * with translated wording and return false.
 */
#include "settings/crontab.h"

#include "common/zu_error.h"
#include "common/zu_log.h"
#include "common/zu_output.h"
#include "common/zu_utils.h"
#include "settings/settings_peers.h"
#include "ravlo_config.h"

#include <libintl.h>
#include <unistd.h>

#include <cassert>
#include <exception>
#include <sstream>

namespace zu {

namespace {

std::string& scripts_dir() {
  // A function-local static, so set_crontab_scripts_dir changes the directory used by both
  // helpers.
  static std::string dir = RAVLO_PREFIX "/scripts/ravlo-zu";
  return dir;
}

std::string escape_asterisks(const std::string& fields) {
  std::string escaped;
  for (char c : fields) {
    if (c == '*') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// The helpers that store the scheduled scan and the updater's schedule.
std::string scanner_helper() { return crontab_scripts_dir() + "/update-crontab.sh"; }
std::string updater_helper() { return crontab_scripts_dir() + "/update-system-crontab.sh"; }

// Runs one helper through the shell; what it ends with decides whether the entry is in
// the crontab, so a helper that is missing or fails is an error the user must learn of.
void run_helper(const std::string& path, const std::string& command) {
  // errno from the failed access is carried in the error.
  if (access(path.c_str(), R_OK) != 0) throw zu_error_t("", "the crontab helper " + path + " is missing", errno);
  int const status = zu_system(command, "");
  if (status == 0) return;
  // A negative status means the command could not be run at all; a positive one is the helper's
  // own failure.
  if (status < 0) throw zu_error_t("", "the crontab helper " + path + " could not be run");
  throw zu_error_t("", zu_utils::format("the crontab helper %s ended with status %d", path.c_str(), status));
}

// Logs a helper's failure and writes it to the journal with the entry's own wording.
bool report_failure(const char* format, const std::exception& e, settings_peers_if& peers, std::string* failure) {
  log_at(level_alert, e.what());
  peers.journal_write("Settings", notify::errors, zu_utils::format(format, e.what()));
  // failure is optional; with nullptr only the log and the journal hear of it.
  if (failure != nullptr) *failure = e.what();
  return false;
}

}  // namespace

void parse_schedule(const std::string& text, int& day, int& hour, int& minute) {
  std::string copy = text;
  // One pair of surrounding quotes is dropped, so "\"1 8 30\"" gives day 1, hour 8 and minute 30.
  if (copy.size() >= 2 && copy.front() == '"' && copy.back() == '"') copy = copy.substr(1, copy.size() - 2);
  std::istringstream in(copy);
  int value = 0;
  // Reading stops at the first value that does not parse, leaving the rest unchanged: "2 7" sets
  // day and hour but keeps minute.
  if (!(in >> value)) return;
  day = value;
  if (!(in >> value)) return;
  hour = value;
  if (!(in >> value)) return;
  minute = value;
}

void clamp_schedule(int& hour, int& minute) {
  // An out-of-range value becomes 0, not the nearest bound: hour 25 gives 0.
  if (hour < 0 || hour > 23) hour = 0;
  if (minute < 0 || minute > 59) minute = 0;
}

std::string format_schedule(int day, int hour, int minute) {
  clamp_schedule(hour, minute);
  return std::to_string(day) + " " + std::to_string(hour) + " " + std::to_string(minute);
}

std::string crontab_scripts_dir() { return scripts_dir(); }
void set_crontab_scripts_dir(const std::string& dir) { scripts_dir() = dir; }

std::string scanner_crontab_command(bool auto_scan, const std::string& schedule) {
  std::string arguments;
  if (auto_scan) {
    // A text that does not read gives midnight rather than numbers nobody chose; a
    // hand-edited hour or minute out of range is refused by cron, so it is clamped.
    int day = 0;
    int hour = 0;
    int minute = 0;
    parse_schedule(schedule, day, hour, minute);
    clamp_schedule(hour, minute);
    // The day is parsed but not passed on; the helper gets the minute, then the hour.
    arguments = " " + std::to_string(minute) + " " + std::to_string(hour);
  }
  // Without auto_scan the arguments are empty, and the helper is run with no time.
  return "sh " + shell_quote(scanner_helper()) + " " + arguments;
}

std::string updater_time_fields(int type, int minutes) {
  assert((type == 0) || (type == -1) || (type == 1));
  // -1 gives no time fields, which the caller logs as cleaning the updater's entry.
  if (type == -1) return "";
  if (type == 0) return "*/30 * * * *";
  if (type != 1) return "";
  char const* form = nullptr;
  int step = 0;
  if (minutes <= 59) {
    form = "*/%d * * * *";
    step = minutes;
  } else if (minutes <= 1439) {
    form = "* */%d * * *";
    step = minutes / 60;
  } else if (minutes <= 43199) {
    form = "* * */%d * *";
    step = minutes / 1440;
  } else if (minutes <= 518399) {
    form = "* * * */%d *";
    step = minutes / 43200;
  } else {
    // Periods of 518400 minutes or more give no time fields.
    return "";
  }
  return zu_utils::format(form, step);
}

std::string updater_crontab_command(const std::pair<int, int>& period) {
  return "sh " + shell_quote(updater_helper()) + " " +
         escape_asterisks(updater_time_fields(period.first, period.second));
}

void update_crontab_scanner(bool auto_scan, const std::string& schedule) {
  if (!auto_scan) log_at(level_verbose, "cleaning crontab for the schedule scanning");
  std::string const command = scanner_crontab_command(auto_scan, schedule);
  log_at(level_verbose, command);
  run_helper(scanner_helper(), command);
}

void update_crontab_updater(const std::pair<int, int>& period) {
  // Empty time fields mean the helper runs without a time, which is logged as cleaning.
  if (updater_time_fields(period.first, period.second).empty())
    log_at(level_verbose, "cleaning crontab for the updater");
  std::string const command = updater_crontab_command(period);
  log_at(level_verbose, "system: " + command);
  run_helper(updater_helper(), command);
}

bool store_crontab_scanner(bool auto_scan, const std::string& schedule, settings_peers_if& peers,
                           std::string* failure) {
  try {
    update_crontab_scanner(auto_scan, schedule);
    return true;
  } catch (const std::exception& e) {
    return report_failure(gettext("Cannot store the scan schedule - %s"), e, peers, failure);
  }
}

bool store_crontab_updater(int type, int minutes, settings_peers_if& peers, std::string* failure) {
  try {
    update_crontab_updater(std::make_pair(type, minutes));
    return true;
  } catch (const std::exception& e) {
    return report_failure(gettext("Cannot store updater settings - %s"), e, peers, failure);
  }
}

// The default is type 0, every 30 minutes, and it passes no failure text.
bool add_default_crontab_updater(settings_peers_if& peers) { return store_crontab_updater(0, 0, peers); }

}  // namespace zu
