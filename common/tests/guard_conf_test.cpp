/*
 * Tests guard_conf_t, through counting_guard_conf_t, as it merges a marlix template into the
 * user's configuration under a test home. The tests expect start to give 1 when the user file had
 * to be rewritten and 0 when it already matched. That includes filling in missing keys, rewriting
 * values into their written form and setting the panel's ZUSocket. The remaining tests follow the
 * restart count through saves, a failed save and a missing template. expected_first_run is the
 * data file with its @HOME@ and @USER@ placeholders filled from the test home and the current
 * user.
 */
#include "common/guard_conf.h"

#include "common/agent_app_id.h"
#include "common/tests/conf_test_util.h"
#include "common/tests/counting_guard_conf.h"
#include "common/tests/log_capture.h"
#include "common/zu_error.h"
#include "common/zu_values.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using zu_test::data_file;
using zu_test::filled;
using zu_test::read_file;
using zu_test::write_file;

using zu_test::counting_guard_conf_t;

class GuardConf : public ::testing::Test {
protected:
  // home_ provides the home directory for each test; both the user file's path and the expected
  // first-run text derive from it.
  zu_test::home_t home_;
  // RAVLO_SOURCE_DIR is a string literal that is joined with the relative path at compile time.
  const std::string template_ = RAVLO_SOURCE_DIR "/common/tests/data/marlix_template.conf";

  std::string user_file() const { return home_ / ".ravlo/ravlo-marlix.conf"; }

  int start(counting_guard_conf_t& conf) { return zu_test::start_monitor(conf, user_file()); }

  std::string expected_first_run() const {
    return filled(filled(data_file("marlix_first_run.conf"), "HOME", home_.path()), "USER", zu::values::user());
  }
};

TEST_F(GuardConf, FirstRunWritesTheTemplateWithThePanelsSocket) {
  counting_guard_conf_t conf(template_);
  EXPECT_EQ(start(conf), 1) << "the file gained ZUSocket";
  EXPECT_EQ(read_file(user_file()), expected_first_run());
  EXPECT_EQ(conf.zu_socket, "local:" + home_.path() + "/.ravlo/.ravlo-zu");
  EXPECT_EQ(conf.included_paths, (std::vector<std::string>{"/home", "/tmp"}));
  EXPECT_EQ(conf.number_threads, 4);

  // A second object over the same files finds nothing to change, so the file stays byte for byte
  // the same.
  counting_guard_conf_t next(template_);
  EXPECT_EQ(start(next), 0) << "nothing changed on the second start";
  EXPECT_EQ(read_file(user_file()), expected_first_run());
}

TEST_F(GuardConf, KeyMissingFromTheUserFileComesFromTheTemplateOnce) {
  {
    counting_guard_conf_t conf(template_);
    start(conf);
  }
  std::string text = read_file(user_file());
  // Removes the whole "NumberThreads = 4" line, including its newline.
  text.erase(text.find("NumberThreads = 4\n"), std::string("NumberThreads = 4\n").size());
  // Erases from "TemplateOnly" through the newline that ends its line: the length is that
  // newline's position plus one, minus the start.
  text.erase(text.find("TemplateOnly"), text.find('\n', text.find("TemplateOnly")) + 1 - text.find("TemplateOnly"));
  text += "[Own]\nkey = value\n";
  write_file(user_file(), text);

  counting_guard_conf_t conf(template_);
  // A single rewrite puts NumberThreads back, and the next start finds nothing to do.
  EXPECT_EQ(start(conf), 1);
  const std::string written = read_file(user_file());
  EXPECT_NE(written.find("NumberThreads = 4\n"), std::string::npos);
  // a key only the template has is not in the table: it does not reach the user's file
  EXPECT_EQ(written.find("TemplateOnly"), std::string::npos);
  EXPECT_NE(written.find("[Own]\nkey = value\n"), std::string::npos) << "other sections survive";
  counting_guard_conf_t again(template_);
  EXPECT_EQ(start(again), 0);
}

TEST_F(GuardConf, ValuesNotInTheirWrittenFormRestartOnce) {
  // Each case appends a line in a form that differs from how the value is written, for example 2.9
  // becomes 2, 1e3 becomes 1000 and " 7.5 " becomes 7. Start must rewrite it once.
  const struct {
    const char* name;
    const char* line;
    const char* written;
  } cases[] = {
      {"LowerCaseBool", "Cache = yes", "Cache = Yes"},
      {"LeadingZero", "Timeout = 030", "Timeout = 30"},
      {"RealNumber", "MaxFileSizeToScan = 2.9", "MaxFileSizeToScan = 2"},
      {"ExponentNumber", "MaxFileSizeToScan = 1e3", "MaxFileSizeToScan = 1000"},
      {"NumberWithBlanks", "MaxFileSizeToScan = \" 7.5 \"", "MaxFileSizeToScan = 7"},
      {"BlankAfterCommaInString", "Address = a, b", "Address = a,b"},
      {"ForeignSocket", "ZUSocket = local:/elsewhere", "ZUSocket = local:@HOME@/.ravlo/.ravlo-zu"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::mkdir((home_ / ".ravlo").c_str(), 0700);
    write_file(user_file(), expected_first_run() + c.line + "\n");
    counting_guard_conf_t conf(template_);
    // Captures stderr so that complaints about the odd value stay out of the test output; the
    // captured text is discarded.
    testing::internal::CaptureStderr();
    EXPECT_EQ(start(conf), 1);
    testing::internal::GetCapturedStderr();
    // Placeholders in the expected line are filled in first, so the ForeignSocket case looks for
    // the socket under the test home.
    EXPECT_NE(read_file(user_file()).find(filled(c.written, "HOME", home_.path()) + std::string("\n")),
              std::string::npos);
    counting_guard_conf_t again(template_);
    EXPECT_EQ(start(again), 0);
  }
}

TEST_F(GuardConf, StoreWithoutRestartLeavesNothingPending) {
  counting_guard_conf_t conf(template_);
  start(conf);
  conf.infected_files = "Cure";
  // Writes the value without a restart and leaves nothing pending, so the following
  // store_config(false) does not restart either.
  conf.store_config_dont_restart();
  EXPECT_NE(read_file(user_file()).find("InfectedFiles = Cure\n"), std::string::npos);
  conf.store_config(false);
  EXPECT_EQ(conf.restarts, 1) << "only the first start restarted";
}

TEST_F(GuardConf, EditedMemberRestartsAfterTheSave) {
  counting_guard_conf_t conf(template_);
  start(conf);
  conf.excluded_paths = {"/data", "/media/a b"};
  conf.store_config(false);
  EXPECT_EQ(conf.restarts, 2);
  // A list is written comma-separated with no blanks, and an element that contains a blank is
  // quoted.
  EXPECT_NE(read_file(user_file()).find("ExcludedPaths = /data,\"/media/a b\"\n"), std::string::npos);
}

TEST_F(GuardConf, FailedSaveKeepsTheRestartPending) {
  counting_guard_conf_t conf(template_);
  start(conf);
  const std::string before = read_file(user_file());
  conf.scan_file_timeout = 5;
  // The path lies beneath a regular file, so writing to it fails and store_config throws.
  conf.loaded_path = home_ / ".ravlo/ravlo-marlix.conf/cannot";
  EXPECT_THROW(conf.store_config(false), zu::zu_error_t);
  EXPECT_EQ(conf.restarts, 1) << "no restart for a file that was not written";
  EXPECT_EQ(read_file(user_file()), before);
  conf.loaded_path = user_file();
  conf.store_config(false);
  // Once the path is right again, the change that failed to save still causes a restart.
  EXPECT_EQ(conf.restarts, 2) << "the change is still pending after the failure";
}

TEST_F(GuardConf, HomeWithABlankQuotesTheSocket) {
  const std::string home = home_ / "my home";
  ::mkdir(home.c_str(), 0700);
  // Sets HOME to the path with a blank while the guard lives, so the socket path contains a blank.
  zu_test::env_guard_t env("HOME", home.c_str());
  counting_guard_conf_t conf(template_);
  conf.init_config(home + "/.ravlo/ravlo-marlix.conf");
  conf.store_config(true);
  EXPECT_NE(read_file(home + "/.ravlo/ravlo-marlix.conf").find("ZUSocket = \"local:" + home + "/.ravlo/.ravlo-zu\"\n"),
            std::string::npos);
  // Only the written line is quoted; the value in memory stays unquoted.
  EXPECT_EQ(conf.zu_socket, "local:" + home + "/.ravlo/.ravlo-zu");
}

TEST_F(GuardConf, MissingTemplateNeverThrows) {
  write_file(home_ / "user.conf", "Timeout = 7\n");
  counting_guard_conf_t conf(home_ / "no-template.conf");
  // Set beforehand so the test can show that the user's file, which has 7, is never read.
  conf.timeout = 3;
  {
    // One alert that names the missing file; nothing blames the agent.
    zu_test::log_capture_t log(zu::level_trace);
    EXPECT_NO_THROW(conf.init_config(home_ / "user.conf"));
    ASSERT_EQ(log.taken().size(), 1u);
    EXPECT_NE(log.taken()[0].find("alert"), std::string::npos) << log.taken()[0];
    EXPECT_NE(log.taken()[0].find(home_ / "no-template.conf"), std::string::npos) << log.taken()[0];
    EXPECT_EQ(log.count("Agent"), 0u);
  }
  EXPECT_FALSE(conf.loaded());
  EXPECT_EQ(conf.timeout, 3) << "the user's file is not read without the template";
  EXPECT_NO_THROW(conf.add_agent(zu_agent::marlix_app_id(), "Marlix", {{"Marlix/ExcludedPaths", ""}}));
  // update throws without the template, but init_config, add_agent and both store calls do not,
  // and neither the user's file nor the restart count changes.
  EXPECT_THROW(conf.update(), zu::zu_error_t);  // start-up logs this one
  EXPECT_NO_THROW(conf.store_config(true));
  EXPECT_NO_THROW(conf.store_config_dont_restart());
  EXPECT_EQ(conf.restarts, 0);
  EXPECT_EQ(read_file(home_ / "user.conf"), "Timeout = 7\n");
}

TEST_F(GuardConf, DefaultsObjectReadsTheTemplateAlone) {
  counting_guard_conf_t main_conf(template_);
  start(main_conf);
  main_conf.timeout = 99;
  counting_guard_conf_t defaults(template_);
  // Reading the template alone gives its defaults, and neither the main object's edited value nor
  // the user's file is touched.
  defaults.init_config(template_);
  EXPECT_EQ(defaults.timeout, 30);
  EXPECT_EQ(main_conf.timeout, 99);
  EXPECT_EQ(read_file(user_file()), expected_first_run());
}

}  // namespace
