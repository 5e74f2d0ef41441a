/*
 * Tests conf_agent_t, the overlay that lays an agent's central-protection settings over a local
 * settings map. The test sets the fake agent's mode flag and held values directly and reads back
 * what was sent to it. fake_overlay_t routes the overlay's three agent calls to that fake, and
 * hq_guard_conf_t makes guard_conf_t wrap its own map in such an overlay when add_agent runs.
 * Values flow from the agent into the file only through update, and back to the agent only through
 * a non-local store.
 */
#include "common/conf_agent.h"

#include "common/agent_app_id.h"
#include "common/conf_file.h"
#include "common/guard_conf.h"
#include "common/tests/conf_test_util.h"
#include "common/zu_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zu_test::read_file;
using zu_test::write_file;
typedef zu::conf_agent_t::values_t values_t;

// Plays the central-protection agent as the overlay sees it.
struct fake_agent_t {
  // hq starts true, so values are exchanged unless a test turns it off.
  bool hq = true;
  values_t config;                 // what the agent holds for the application
  std::vector<values_t> received;  // what the overlay sent it
};

class fake_overlay_t : public zu::conf_agent_t {
public:
  fake_overlay_t(fake_agent_t& agent, boost::shared_ptr<zu::conf_map_if> inner, const std::string& prefix,
                 values_t defaults)
      : conf_agent_t(zu_agent::marlix_app_id(), inner, prefix, defaults), agent_(agent) {}

protected:
  bool hq_mode() const override { return agent_.hq; }
  values_t fetch_config() const override { return agent_.config; }
  // The interface call is const, so the fake records each send through its reference to the agent.
  void send_config(const values_t& values) const override { agent_.received.push_back(values); }

private:
  fake_agent_t& agent_;
};

// The file-monitor settings, wrapped by the fake agent's overlay.
class hq_guard_conf_t : public zu::guard_conf_t {
public:
  hq_guard_conf_t(const std::string& template_path, fake_agent_t& agent) : guard_conf_t(template_path), agent_(agent) {}

protected:
  // The old map is passed in before reset replaces it, so the overlay keeps it alive as its inner
  // map. The settings are then reread through the overlay so that later reads go through it.
  void do_add_agent(const zu_agent::agent_app_id_t&, const std::string& prefix, agent_defaults_t defaults) override {
    map_.reset(new fake_overlay_t(agent_, map_, prefix, defaults));
    read_values(*map_);
  }
  // There is no monitor to restart here.
  void restart_monitor() override {}

private:
  fake_agent_t& agent_;
};

class ConfAgent : public ::testing::Test {
protected:
  zu_test::home_t home_;
  fake_agent_t agent_;
  const std::string template_ = RAVLO_SOURCE_DIR "/common/tests/data/marlix_template.conf";
  std::string user_file() const { return home_ / "ravlo-marlix.conf"; }

  boost::shared_ptr<zu::conf_file_t> file(const std::string& text) {
    write_file(home_ / "file.conf", text);
    return boost::shared_ptr<zu::conf_file_t>(new zu::conf_file_t(home_ / "file.conf"));
  }

  // init_config reads the user file over the template; add_agent then installs the overlay with
  // prefix "Marlix" and an empty default for Marlix/ExcludedPaths.
  void start(hq_guard_conf_t& conf) {
    conf.init_config(user_file());
    conf.add_agent(zu_agent::marlix_app_id(), "Marlix", {{"Marlix/ExcludedPaths", ""}});
  }
};

TEST_F(ConfAgent, CutsThePrefixOffTheAgentsKeys) {
  fake_overlay_t overlay(agent_, file(""), "Marlix", {});
  // The prefix is cut only where a '/' follows it, and the slash stays: "Marlix/ExcludedPaths"
  // becomes "/ExcludedPaths" while "MarlixPid" is kept whole, and an empty prefix cuts nothing.
  overlay.add_param("Marlix/ExcludedPaths", "/a");
  overlay.add_param("MarlixPid", "5");
  overlay.add_param("Other/Key", "x");
  fake_overlay_t plain(agent_, file(""), "", {});
  plain.add_param("Marlix/ExcludedPaths", "/a");
  EXPECT_EQ(overlay.managed().count("/ExcludedPaths"), 1u);
  EXPECT_EQ(overlay.managed().count("MarlixPid"), 1u);
  EXPECT_EQ(overlay.managed().count("Other/Key"), 1u);
  EXPECT_EQ(plain.managed().count("Marlix/ExcludedPaths"), 1u);
}

TEST_F(ConfAgent, OutsideCentralProtectionNothingIsExchanged) {
  agent_.hq = false;
  agent_.config = {{"Marlix/ExcludedPaths", "/from-agent"}};
  write_file(user_file(), "ExcludedPaths = /mine\n");
  hq_guard_conf_t conf(template_, agent_);
  start(conf);
  conf.update();
  EXPECT_EQ(conf.excluded_paths, std::vector<std::string>{"/mine"});
  // Neither a sending store nor a local one reaches the agent while hq is false.
  conf.store_config(false);
  conf.store_config(true);
  EXPECT_TRUE(agent_.received.empty());
  EXPECT_NE(read_file(user_file()).find("ExcludedPaths = /mine\n"), std::string::npos);
}

TEST_F(ConfAgent, UpdateTakesTheAgentsValuesIntoTheFile) {
  write_file(user_file(), "ExcludedPaths = /mine\n");
  hq_guard_conf_t conf(template_, agent_);
  start(conf);
  // The agent's value is a list in the file syntax, with the blank in its second item quoted.
  agent_.config = {{"Marlix/ExcludedPaths", "/a,\"/b c\""}};
  // reads go to the file until an update copies the agent's values into it
  EXPECT_EQ(conf.excluded_paths, std::vector<std::string>{"/mine"});
  conf.update();
  EXPECT_EQ(conf.excluded_paths, (std::vector<std::string>{"/a", "/b c"}));
  conf.store_config(true);
  EXPECT_NE(read_file(user_file()).find("ExcludedPaths = /a,\"/b c\"\n"), std::string::npos);
  EXPECT_TRUE(agent_.received.empty()) << "a local store sends nothing";

  // a managed key the agent no longer sends is emptied
  agent_.config.clear();
  // With the agent's values cleared, the next update empties the managed field instead of keeping
  // its last value.
  conf.update();
  EXPECT_TRUE(conf.excluded_paths.empty());
}

TEST_F(ConfAgent, SaveSendsTheManagedKeysUnderTheAgentsNames) {
  hq_guard_conf_t conf(template_, agent_);
  start(conf);
  agent_.config = {{"Marlix/ExcludedPaths", "/a"}, {"MarlixPid", "5"}};
  conf.update();
  // The changed field must go back in list syntax, with the blank in "/y z" quoted.
  conf.excluded_paths = {"/x", "/y z"};
  conf.store_config(false);
  ASSERT_EQ(agent_.received.size(), 1u);
  // a key the agent sent without the prefix goes back as it came
  EXPECT_EQ(agent_.received[0], (values_t{{"Marlix/ExcludedPaths", "/x,\"/y z\""}, {"MarlixPid", "5"}}));
}

TEST_F(ConfAgent, FailedFileSaveSendsNothing) {
  hq_guard_conf_t conf(template_, agent_);
  start(conf);
  // loaded_path points below user_file, which write_file then creates as a plain file, so the file
  // save throws before anything could be sent.
  conf.loaded_path = user_file() + "/cannot";
  write_file(user_file(), "");
  EXPECT_ANY_THROW(conf.store_config(false));
  EXPECT_TRUE(agent_.received.empty());
}

TEST_F(ConfAgent, NeverLogsAPasswordValue) {
  zu::logger_t& logger = zu::logger_t::default_logger_instance();
  const zu::level_t old = logger.threshold;
  // At trace level every message the overlay writes is logged, so a leaked value would show up.
  logger.threshold = zu::level_trace;
  testing::internal::CaptureStderr();
  {
    // The password is given both as a default and by the agent, and a second key, ProxyPassword,
    // comes from the agent as well; no form of it may appear in the log.
    fake_overlay_t overlay(agent_, file(""), "Scanner", {{"Scanner/ProxyPass", "s3cret"}});
    agent_.config = {{"Scanner/ProxyPass", "s3cret"}, {"Scanner/ProxyPassword", "s3cret"}};
    overlay.update();
    overlay.save(home_ / "out.conf", false);
  }
  const std::string log = testing::internal::GetCapturedStderr();
  // The old threshold is restored so that later tests log as before.
  logger.threshold = old;
  EXPECT_EQ(log.find("s3cret"), std::string::npos) << log;
  EXPECT_NE(log.find("'Scanner/ProxyPass'='********'"), std::string::npos) << log;
}

}  // namespace
