/*
 * Drives zu::zu_conf_t through a temporary home. init_config merges a defaults file with the
 * user's file key by key; the defaults file is the one given to the constructor, or the installed
 * one. store_config writes the merged result back and fires stored_signal, while add_agent and
 * update handle overlays from central protection. The tests cover the merge, quoting, refused
 * values, read-only keys, rights, calls made before any init_config, and how unreadable quarantine
 * limits fall back.
 */
#include "common/zu_conf.h"

#include "common/agent_app_id.h"
#include "common/rights.h"
#include "common/tests/conf_test_util.h"
#include "common/zu_error.h"
#include "common/zu_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zu_test::data_file;
using zu_test::filled;
using zu_test::mode_of;
using zu_test::read_file;
using zu_test::write_file;

// A new home_t is made for each test, and user_file() lives inside it.
class ZuConf : public ::testing::Test {
protected:
  zu_test::home_t home_;
  std::string user_file() const { return home_ / "ravlo-zu.conf"; }
};

TEST_F(ZuConf, WritesEveryKeyFromTheInstalledDefaults) {
  zu::zu_conf_t conf;
  int stored = 0;
  conf.stored_signal.connect([&stored] { ++stored; });
  conf.init_config(user_file());  // no user file yet: the defaults alone
  conf.store_config(true);
  EXPECT_EQ(stored, 1);
  EXPECT_EQ(mode_of(user_file()), 0600u);
  // The reference output is a template whose HOME and PREFIX markers are filled from this home and
  // the build prefix.
  EXPECT_EQ(read_file(user_file()),
            filled(filled(data_file("ravlo-zu_written.conf"), "HOME", home_.path()), "PREFIX", RAVLO_PREFIX));
}

TEST_F(ZuConf, UserFileOverridesTheDefaultsKeyByKey) {
  // Unknown keys and whole other sections in the user's file must survive a store, not only the
  // known keys.
  write_file(user_file(), "Level = debug\nSysLogFacility = LOCAL3\nOwnKey = kept\n[Other]\nx = 1\n");
  zu::zu_conf_t conf;
  conf.init_config(user_file());
  EXPECT_EQ(conf.level, "debug");
  EXPECT_EQ(conf.log, "syslog") << "from the installed defaults";
  EXPECT_EQ(conf.update_timeout, 180);
  EXPECT_EQ(conf.sys_log_facility, "LOCAL3");
  conf.sys_log_facility = "LOCAL7";  // read only: a change is not saved
  conf.store_config(true);
  const std::string written = read_file(user_file());
  EXPECT_NE(written.find("SysLogFacility = LOCAL3\n"), std::string::npos);
  EXPECT_NE(written.find("OwnKey = kept\n"), std::string::npos);
  EXPECT_NE(written.find("[Other]\nx = 1\n"), std::string::npos);
  EXPECT_NE(written.find("UpdateTimeout = 180\n"), std::string::npos);
  EXPECT_NE(written.find("Level = debug\n"), std::string::npos);
}

TEST_F(ZuConf, FailsOnlyWhenNeitherFileCanBeRead) {
  // The constructor's argument names the defaults file; here that file does not exist, so
  // everything rests on the user's file.
  zu::zu_conf_t conf(home_ / "no-defaults.conf");
  try {
    conf.init_config(user_file());
    FAIL() << "no exception";
  } catch (const zu::zu_error_t& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot read configuration file " + user_file() +
                                         " - init_config(): Failed to open file:" + user_file() +
                                         " - No such file or directory");
  }
  // without the defaults the user's file alone is enough
  write_file(user_file(), "Level = info\n");
  conf.init_config(user_file());
  EXPECT_EQ(conf.level, "info");
}

TEST_F(ZuConf, ShowCloseInfoReadsTrueWhenNoFileSetsIt) {
  write_file(home_ / "defaults.conf", "Level = alert\n");
  zu::zu_conf_t conf(home_ / "defaults.conf");
  // It is set false first so the test can see init_config put it back to true when neither file
  // has the key.
  conf.show_close_info = false;
  conf.init_config(user_file());
  EXPECT_TRUE(conf.show_close_info);
  write_file(user_file(), "ShowCloseInfo = No\n");
  conf.init_config(user_file());
  EXPECT_FALSE(conf.show_close_info);
}

TEST_F(ZuConf, StringsWithBlanksReadBackWithoutQuotes) {
  zu::zu_conf_t conf;
  conf.init_config(user_file());
  EXPECT_EQ(conf.schedule, "0 12 0");
  // A value with blanks is written in double quotes, and reading it back must strip them again.
  conf.sound_command = "/usr/bin/play sound -q";
  conf.store_config(true);
  EXPECT_NE(read_file(user_file()).find("SoundCommand = \"/usr/bin/play sound -q\"\n"), std::string::npos);
  zu::zu_conf_t again;
  again.init_config(user_file());
  EXPECT_EQ(again.sound_command, "/usr/bin/play sound -q");
  EXPECT_EQ(again.schedule, "0 12 0");
}

TEST_F(ZuConf, RefusedValueWritesNothingAndFiresNothing) {
  zu::zu_conf_t conf;
  conf.init_config(user_file());
  conf.store_config(true);
  const std::string before = read_file(user_file());
  int stored = 0;
  conf.stored_signal.connect([&stored] { ++stored; });
  // a carriage return has no escape in the file's syntax
  conf.proxy_user = "me\rUseProxy = Yes";
  // The whole store is refused: the file stays byte for byte as stored above, and stored_signal
  // never fires.
  EXPECT_THROW(conf.store_config(false), zu::zu_error_t);
  EXPECT_EQ(stored, 0);
  EXPECT_EQ(read_file(user_file()), before);
}

TEST_F(ZuConf, OverlayOutsideCentralProtectionPassesStraightThrough) {
  write_file(user_file(), "ScannerExcludedPaths = /a,/b\n");
  zu::zu_conf_t conf;
  conf.init_config(user_file());
  // This registers an agent with an overlay on Scanner/ScannerExcludedPaths. Outside central
  // protection, the user's own value must stay in force and still be storable.
  conf.add_agent(zu_agent::scanner_app_id(), "Scanner", {{"Scanner/ScannerExcludedPaths", ""}});
  conf.update();  // nothing to fetch while the mode is off
  EXPECT_EQ(conf.scanner_excluded_paths, (std::vector<std::string>{"/a", "/b"}));
  conf.scanner_excluded_paths = {"/c"};
  conf.store_config(false);
  EXPECT_NE(read_file(user_file()).find("ScannerExcludedPaths = /c\n"), std::string::npos);
}

TEST_F(ZuConf, GrantsEveryRightOutsideCentralProtection) {
  zu::zu_conf_t conf;
  // Outside central protection no right may be withheld, so each value below rights_enum_size is
  // checked.
  for (int right = 0; right < zu_rights::rights_enum_size; ++right)
    EXPECT_TRUE(conf.get_rights().get(static_cast<zu_rights::rights_enum>(right)));
}

TEST_F(ZuConf, StoreWithoutAFileReadIsAClearError) {
  // Without a prior init_config there is no file to write to or update from, so both calls must
  // throw.
  zu::zu_conf_t conf;
  EXPECT_THROW(conf.store_config(true), zu::zu_error_t);
  EXPECT_THROW(conf.update(), zu::zu_error_t);
}

}  // namespace

namespace {

// Read as 0, an unreadable limit would let the clean-up remove every entry.
TEST_F(ZuConf, UnreadableQuarantineLimitsKeepTheirDefaults) {
  // Invalid values leave the timeout at 30 and the size at 10. Blanks around a number are ignored,
  // so " 25 " reads 25, and 0 is accepted. A number beyond int range, such as 99999999999, counts
  // as invalid.
  const struct {
    const char* name;
    std::string value;
    int timeout;
    int size;
    bool logged;
  } cases[] = {
      {"Word", "many", 30, 10, true},      {"Empty", "", 30, 10, true},           {"Negative", "-5", 30, 10, true},
      {"Trailing", "12abc", 30, 10, true}, {"Huge", "99999999999", 30, 10, true}, {"Zero", "0", 0, 0, false},
      {"Number", " 25 ", 25, 25, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(user_file(), "QuarantineTimeout = " + c.value + "\nQuarantineSize = " + c.value + "\n");
    testing::internal::CaptureStderr();
    zu::zu_conf_t conf;
    conf.init_config(user_file());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(conf.quarantine_timeout, c.timeout);
    EXPECT_EQ(conf.quarantine_size, c.size);
    // Only the size's error line is looked for, and only when the log level in force admits
    // errors.
    EXPECT_EQ(log.find("QuarantineSize: invalid value") != std::string::npos,
              c.logged && zu::log_admits(zu::level_error))
        << log;
  }
  // without any defaults file the built-in limits stand in
  zu::zu_conf_t bare(home_ / "no-defaults.conf");
  write_file(user_file(), "QuarantineSize = none\n");
  testing::internal::CaptureStderr();
  bare.init_config(user_file());
  // The log is drained only to end the capture; its content is not checked here.
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(bare.quarantine_size, 10);
  EXPECT_EQ(bare.quarantine_timeout, 30);
}

}  // namespace
