/*
 * Tests how scanner_conf_t builds and rewrites the user's ini copy in a temporary home.
 * make_user_copy runs init_config, set_mandatory_values and store_config in that order, as
 * start-up does. The tests then compare the written text, or read it back through a fresh model.
 * The cases cover a system copy that lacks the model's keys, a HOME with a blank in it, and member
 * edits stored next to keys the test leaves alone.
 */
#include "common/scanner_conf.h"

#include "common/tests/conf_test_util.h"
#include "common/zu_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using zu_test::data_file;
using zu_test::filled;
using zu_test::read_file;
using zu_test::write_file;

class ScannerConf : public ::testing::Test {
protected:
  zu_test::home_t home_;
  const std::string system_copy_ = RAVLO_SOURCE_DIR "/common/tests/data/ravlo32.ini";
  std::string user_copy() const { return home_ / ".ravlo/ravlo32.ini"; }

  // What start-up does to make the user's copy.
  void make_user_copy(const std::string& system_copy) {
    zu::scanner_conf_t conf;
    conf.init_config(system_copy);
    conf.set_mandatory_values();
    conf.store_config(user_copy(), true);
  }
};

TEST_F(ScannerConf, UserCopyIsTheSystemCopyWithTheForcedValues) {
  make_user_copy(system_copy_);
  // The data file holds HOME and USER marks, which are filled with the temporary home and the
  // current user before the comparison.
  EXPECT_EQ(read_file(user_copy()),
            filled(filled(data_file("ravlo32_user.ini"), "HOME", home_.path()), "USER", zu::values::user()));
}

TEST_F(ScannerConf, SystemCopyWithoutTheModelsKeysGivesAllOfThem) {
  // This copy holds only a foreign section, so the store has to add every model key with its
  // default and keep [Other] as it was.
  write_file(home_ / "bare.ini", "# nothing of ours\n[Other]\nx = 1\n");
  make_user_copy(home_ / "bare.ini");
  const std::string text = read_file(user_copy());
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 41 + 1 + 4) << "41 keys, one foreign key, four headers";
  for (const char* line : {"[Daemon]\n", "[Scanner]\n", "[Updater]\n", "ProxyLogin = \n", "ProxyPassword = \n",
                           "ProxyServer = \n", "OutputMode = Terminal\n", "FileTimeout = 60\n", "[Other]\nx = 1\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST_F(ScannerConf, HomeWithABlankQuotesEveryForcedPath) {
  const std::string home = home_ / "my home";
  zu_test::env_guard_t env("HOME", home.c_str());
  zu::scanner_conf_t conf;
  conf.init_config(system_copy_);
  conf.set_mandatory_values();
  conf.store_config(home_ / "out.ini", true);
  const std::string text = read_file(home_ / "out.ini");
  // A path with a blank is written inside double quotes; reading it back strips them.
  EXPECT_NE(text.find("TempPath = \"" + home + "/.ravlo/tmp\"\n"), std::string::npos) << text;
  // and a plain string reads back without the list's quotes
  zu::scanner_conf_t again;
  again.init_config(home_ / "out.ini");
  EXPECT_EQ(again.daemon_temp_path, home + "/.ravlo/tmp");
}

TEST_F(ScannerConf, SettingsWindowValuesReachTheFileAndTheRestStays) {
  make_user_copy(system_copy_);
  // Appends a second [Daemon] section whose FileTimeout is not a number. Stderr is captured and
  // dropped around the read, so any complaint stays out of the test output.
  write_file(user_copy(), read_file(user_copy()) + "[Daemon]\nFileTimeout = abc\n");
  zu::scanner_conf_t conf;
  testing::internal::CaptureStderr();
  conf.init_config(user_copy());
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(conf.daemon_file_timeout, 0) << "text reads as 0";
  conf.updater_proxy_server = "proxy.local:3128";
  conf.updater_proxy_login = "me";
  conf.updater_proxy_password = "s3cret";
  conf.scanner_max_file_size_to_extract = 100;
  conf.daemon_file_timeout = 5 * 60;
  conf.store_config(user_copy(), true);
  const std::string text = read_file(user_copy());
  // MaxCompression and LogFile are not set here, so finding them shows the store kept the values
  // that the earlier copy held.
  for (const char* line : {"ProxyServer = proxy.local:3128\n", "ProxyLogin = me\n", "ProxyPassword = s3cret\n",
                           "MaxFileSizeToExtract = 100\n", "FileTimeout = 300\n", "MaxCompression = 500\n",
                           "LogFile = /var/log/ravlo/scanner.log\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

}  // namespace
