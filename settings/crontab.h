#pragma once

#include <string>
#include <utility>

namespace zu {

class settings_peers_if;

// The scheduled-scan text "day hour minute", possibly in one pair of double quotes.
// Fields that do not read keep what the caller put in them.
void parse_schedule(const std::string& text, int& day, int& hour, int& minute);
// An hour outside 0..23 and a minute outside 0..59 become 0.
void clamp_schedule(int& hour, int& minute);
// "%d %d %d" of the three numbers, hour and minute clamped as above.
std::string format_schedule(int day, int hour, int minute);

// The folder of the two crontab helper scripts; tests point it at a staged copy.
std::string crontab_scripts_dir();
void set_crontab_scripts_dir(const std::string& dir);

// The shell command that sets (auto_scan) or removes the scheduled-scan entry. Only
// numbers read from the schedule reach the arguments, so the text cannot add words.
std::string scanner_crontab_command(bool auto_scan, const std::string& schedule);
// The updater's cron time fields for (type, minutes), asterisks not yet escaped;
// empty removes the entry. Type must be 0, -1 or 1.
std::string updater_time_fields(int type, int minutes);
// The shell command that sets or removes the updater entry.
std::string updater_crontab_command(const std::pair<int, int>& period);

// Run the scheduled-scan and the updater helpers; a helper that is missing, cannot be
// run or ends with a status other than 0 is thrown as zu_error_t naming it.
void update_crontab_scanner(bool auto_scan, const std::string& schedule);
void update_crontab_updater(const std::pair<int, int>& period);
// The same with a failure logged and written to the peers' journal; true when stored.
// The failure's text goes to `failure` when given.
bool store_crontab_scanner(bool auto_scan, const std::string& schedule, settings_peers_if& peers,
                           std::string* failure = nullptr);
bool store_crontab_updater(int type, int minutes, settings_peers_if& peers, std::string* failure = nullptr);
// The automatic updater schedule.
bool add_default_crontab_updater(settings_peers_if& peers);

}  // namespace zu
