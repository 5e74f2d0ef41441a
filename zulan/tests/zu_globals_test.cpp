/*
 * Checks the process-wide accessors: conditions(), agent(), zu_main() and guard_api() each hand
 * back the same object on repeated calls, built on first use, and project_name() gives the product
 * title. HOME points at a fresh temporary directory, so files under ~/.ravlo land there.
 */
#include "zulan/zu_globals.h"

#include "common/agent_app_id.h"
#include "common/guard_conf.h"
#include "common/rights.h"
#include "common/storable_map.h"
#include "common/zu_conf.h"
#include "common/zu_translate.h"
#include "test_support/env_guard.h"
#include "test_support/temp_dir.h"
#include "zulan/guard_api.h"
#include "zulan/zu_agent.h"
#include "zulan/zu_main.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The accessors build their objects once per process; each test here runs in
// a process of its own under CTest.
class Globals : public ::testing::Test {
protected:
  zu_test::temp_dir_t home_;
  // Declared after home_, so HOME names a directory that already exists for the test's lifetime.
  zu_test::env_guard_t home_env_{"HOME", home_.path().c_str()};
};

TEST_F(Globals, ConditionsSurviveAGarbageFileAndStoreReplacesIt) {
  const std::string dir = home_.path() + "/.ravlo";
  ::mkdir(dir.c_str(), 0700);
  // An unreadable archive in .condition makes conditions() fall back to its defaults, HQMode 0 and
  // ConfirmQuit 1, instead of failing.
  std::ofstream(dir + "/.condition") << "22 serialization::archive 18 garbage";
  zu::storable_map_t& conditions = zu::conditions();
  EXPECT_EQ(conditions.data(), (zu::storable_map_t::data_t{{"HQMode", "0"}, {"ConfirmQuit", "1"}}));
  EXPECT_EQ(&conditions, &zu::conditions());
  conditions.data()["ConfirmQuit"] = "0";
  conditions.store();
  // store() overwrites the garbage file. Reading it back into a fresh map with empty defaults
  // shows that both keys were written.
  zu::storable_map_t reread(dir + "/.condition", {});
  EXPECT_EQ(reread.data(), (zu::storable_map_t::data_t{{"HQMode", "0"}, {"ConfirmQuit", "0"}}));
}

TEST_F(Globals, AgentStaysOutOfCentralProtection) {
  auto conf = std::make_unique<zu::zu_conf_t>();
  conf->agent_address = "local:" + home_.path() + "/agent.socket";
  // agent() takes its address from the main object's configuration, so set_conf must come first.
  zu::zu_main()->set_conf(std::move(conf));
  zu::zu_agent_t* agent = zu::agent();
  EXPECT_EQ(agent, zu::agent());
  agent->set_hq_mode(true);
  EXPECT_FALSE(agent->get_hq_mode());
  // With no socket at that address, the rights stay at their all-granted start and get_config
  // throws the missing-file message.
  EXPECT_TRUE(agent->get_rights().get(zu_rights::rights_run_scan));
  try {
    agent->get_config(zu_agent::marlix_app_id());
    FAIL() << "no exception";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), "file local:" + home_.path() + "/agent.socket does not exist");
  }
}

TEST_F(Globals, MainObjectIsOneAndStartsEmpty) {
  zu::zu_main_t* main_object = zu::zu_main();
  EXPECT_EQ(main_object, zu::zu_main());
  // No configuration exists until set_conf or set_guard_conf is called.
  EXPECT_EQ(main_object->conf(), nullptr);
  EXPECT_EQ(main_object->guard_conf(), nullptr);
  EXPECT_EQ(zu::project_name(), "Ravlo Zulan for Linux");
}

TEST_F(Globals, MonitorClientIsBuiltOnTheMainObjectsSettings) {
  // guard_api() throws until the main object has guard settings. A template path that does not
  // exist still yields a client named "Guard".
  EXPECT_ANY_THROW(zu::guard_api()) << "no settings yet";
  zu::zu_main()->set_guard_conf(std::make_unique<zu::guard_conf_t>(home_.path() + "/no-template"));
  zu::guard_api_t* api = zu::guard_api();
  EXPECT_EQ(api, zu::guard_api());
  EXPECT_EQ(api->get_name(), "Guard");
}

}  // namespace
