/*
 * Tests the schedule text helpers and the updater's cron fields. It also tests the runs of the two
 * crontab scripts, recorded by the double, including schedule text with junk and a scripts folder
 * with shell characters in its path.
 */
#include "settings/crontab.h"

#include "settings/tests/crontab_double.h"
#include "settings/tests/fake_settings_peers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using runs_t = std::vector<std::vector<std::string>>;

TEST(ParseSchedule, ReadsQuotedAndPlainTextAlike) {
  struct row_t {
    char const* name;
    char const* text;
    int day, hour, minute;
  } const rows[] = {
      {"plain", "1 2 3", 1, 2, 3},
      {"quoted", "\"1 2 3\"", 1, 2, 3},
      {"extra blanks", "  5   7\t45 ", 5, 7, 45},
      {"lone quote kept, nothing reads", "\"", -1, -1, -1},
      {"two fields read, third kept", "4 9", 4, 9, -1},
      {"out of range read as is", "3 25 70", 3, 25, 70},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    // The -1 presets show which fields parse_schedule leaves untouched when it reads nothing for
    // them.
    int day = -1, hour = -1, minute = -1;
    zu::parse_schedule(row.text, day, hour, minute);
    EXPECT_EQ(row.day, day);
    EXPECT_EQ(row.hour, hour);
    EXPECT_EQ(row.minute, minute);
  }
}

TEST(FormatSchedule, ClampsHourAndMinuteButNotDay) {
  EXPECT_EQ("0 23 59", zu::format_schedule(0, 23, 59));
  // An hour of 24 and a minute of 60 both become 0, while a day of 40 is written as given.
  EXPECT_EQ("9 0 0", zu::format_schedule(9, 24, 60));
  EXPECT_EQ("40 0 0", zu::format_schedule(40, -1, -5));
}

TEST(UpdaterTimeFields, StepsByTheLargestUnitTheMinutesReach) {
  struct row_t {
    int type, minutes;
    char const* fields;
  } const rows[] = {
      {0, 0, "*/30 * * * *"},
      {0, 999, "*/30 * * * *"},
      {-1, 30, ""},
      {1, 59, "*/59 * * * *"},
      {1, 60, "* */1 * * *"},
      {1, 120, "* */2 * * *"},
      {1, 1439, "* */23 * * *"},
      {1, 1440, "* * */1 * *"},
      {1, 10080, "* * */7 * *"},
      {1, 43199, "* * */29 * *"},
      {1, 43200, "* * * */1 *"},
      {1, 518399, "* * * */11 *"},
      {1, 518400, ""},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(std::to_string(row.type) + "/" + std::to_string(row.minutes));
    EXPECT_EQ(row.fields, zu::updater_time_fields(row.type, row.minutes));
  }
}

TEST(CrontabHelpers, UpdaterGetsEveryAsteriskEscapedAsOneWordEach) {
  settings_test::crontab_double_t helpers;
  settings_test::fake_settings_peers_t peers;
  EXPECT_TRUE(zu::add_default_crontab_updater(peers));
  zu::update_crontab_updater(std::make_pair(1, 120));
  zu::update_crontab_updater(std::make_pair(-1, 120));
  // Three runs are recorded: the default every 30 minutes, 120 minutes as every 2 hours, and a
  // bare run for type -1.
  EXPECT_EQ((runs_t{{"update-system-crontab.sh", "*/30", "*", "*", "*", "*"},
                    {"update-system-crontab.sh", "*", "*/2", "*", "*", "*"},
                    {"update-system-crontab.sh"}}),
            helpers.runs());
  // In the installed command each asterisk is backslash-escaped, so the shell does not expand it.
  EXPECT_NE(std::string::npos, zu::updater_crontab_command(std::make_pair(0, 0)).find("\\*/30 \\* \\* \\* \\*"));
}

TEST(CrontabHelpers, ScannerGetsMinuteThenHourOrNothing) {
  settings_test::crontab_double_t helpers;
  zu::update_crontab_scanner(true, "5 7 45");
  zu::update_crontab_scanner(true, "\"5 7 45\"");
  zu::update_crontab_scanner(false, "5 7 45");
  // The scanner passes the minute and then the hour, and the day is not passed. Quoted text reads
  // the same, and a disabled scanner runs the script with no arguments.
  EXPECT_EQ((runs_t{{"update-crontab.sh", "45", "7"}, {"update-crontab.sh", "45", "7"}, {"update-crontab.sh"}}),
            helpers.runs());
  // The set entry keeps the two blanks after the script's name.
  std::string const command = zu::scanner_crontab_command(true, "1 12 30");
  EXPECT_EQ("update-crontab.sh'  30 12", command.substr(command.find("update-crontab.sh")));
}

TEST(CrontabHelpers, ScheduleTextCannotAddWordsToTheCommand) {
  settings_test::crontab_double_t helpers;
  // A hand-edited settings file: only the numbers read before the junk count, and
  // an hour out of range would make cron refuse the whole table.
  zu::update_crontab_scanner(true, "1 2 3; touch /tmp/owned");
  zu::update_crontab_scanner(true, "1 99 $(reboot)");
  // "1 2 3; touch ..." passes 3 and 2. In "1 99 $(reboot)", the hour 99 and the unread minute both
  // come out as 0.
  EXPECT_EQ((runs_t{{"update-crontab.sh", "3", "2"}, {"update-crontab.sh", "0", "0"}}), helpers.runs());
}

TEST(CrontabHelpers, ScriptsFolderWithShellCharactersIsOneWord) {
  settings_test::crontab_double_t helpers;
  std::string const odd = helpers.dir() + "/it's here; x";
  std::filesystem::create_directories(odd);
  std::filesystem::copy_file(SETTINGS_CRONTAB_DOUBLE, odd + "/update-system-crontab.sh");
  zu::set_crontab_scripts_dir(odd);
  settings_test::fake_settings_peers_t peers;
  EXPECT_TRUE(zu::store_crontab_updater(1, 30, peers));
  EXPECT_EQ((runs_t{{"update-system-crontab.sh", "*/30", "*", "*", "*", "*"}}), helpers.runs());
}

}  // namespace
