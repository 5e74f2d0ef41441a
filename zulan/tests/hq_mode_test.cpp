// The central-protection steps on the agent double. The panel's own client never turns
// the mode on, so the steps of the on path are driven with a client of the test's.
#include "common/tests/log_capture.h"
#include "common/zu_conf.h"
#include "test_support/recording_agent.h"
#include "test_support/temp_dir.h"
#include "zulan/hq_mode.h"
#include "zulan/tests/core_fixture.h"
#include "zulan/zu_agent.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Counts the refills of the settings window.
class counting_settings_t : public zu::settings_if {
public:
  void reset() override { ++resets; }
  void set_scanner_page_sensitive(bool) override {}
  void set_marlix_page_sensitive(bool) override {}
  void set_updater_page_sensitive(bool) override {}
  int resets = 0;
};

class HqMode : public zu_test::core_test_t {
protected:
  void SetUp() override {
    zu_test::core_test_t::SetUp();
    zu::zu_main()->set_settings(settings_);
  }
  void TearDown() override {
    zu::zu_main()->set_settings(nullptr);
    zu_test::core_test_t::TearDown();
  }
  std::string address() const { return "local:" + dir_ / "agent.sock"; }
  std::size_t count(const std::string& kind) const {
    const std::vector<std::string> all = agent_->requests();
    return std::count_if(all.begin(), all.end(),
                         [&](const std::string& r) { return r.find(kind) != std::string::npos; });
  }

  zu_test::temp_dir_t dir_;
  boost::shared_ptr<counting_settings_t> settings_ = boost::make_shared<counting_settings_t>();
  std::unique_ptr<zu_test::recording_agent_t> agent_;
};

TEST_F(HqMode, StartWarnsOnlyWhenTheAgentCannotServe) {
  const struct {
    const char* name;
    bool listening;
    unsigned status, code;
    bool warned;
  } rows[] = {{"Serving", true, 2, 0, false}, {"WaitingForApproval", true, 3, 0, true}, {"NoAgent", false, 0, 0, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    agent_.reset();
    if (row.listening) {
      agent_.reset(new zu_test::recording_agent_t(address()));
      agent_->set_status(row.status, row.code);
    }
    zu::zu_agent_t client(address(), 1);
    std::vector<std::string> warnings;
    zu::check_agent_at_start(client, [&](const std::string& text) { warnings.push_back(text); });
    ASSERT_EQ(warnings.size(), row.warned ? 1u : 0u);
    if (row.warned) {
      EXPECT_EQ(warnings[0].rfind("Cannot switch to central protection mode - ", 0), 0u) << warnings[0];
    }
  }
}

// Only an agent that says central protection works gets the settings reloaded.
TEST_F(HqMode, ReloadRewritesTheSettingsOnlyWhenTheAgentServes) {
  const std::string file = dir_ / "ravlo-zu.conf";
  std::ofstream(file) << "ZUSocket = local:" << zu_test::socket_path() << "\nToTrayOnClose = No\n";
  zu::zu_main()->conf()->init_config(file);
  agent_.reset(new zu_test::recording_agent_t(address()));
  zu::zu_agent_t client(address(), 1);

  agent_->set_status(3, 0);
  zu::reload_agent_config(client);
  EXPECT_EQ(settings_->resets, 0);
  EXPECT_EQ(zu_test::read_file(file), "ZUSocket = local:" + zu_test::socket_path() + "\nToTrayOnClose = No\n");

  agent_->set_status(2, 0);
  zu::reload_agent_config(client);
  // The panel's block; the monitor's settings of this process were never read.
  EXPECT_EQ(settings_->resets, 1);
  EXPECT_NE(zu_test::read_file(file).find("AgentAddress ="), std::string::npos) << "rewritten whole";
}

// An unreachable agent is tried at once, every 10 seconds for two minutes, then every
// 30 seconds; the attempt that gets through ends the timers and reloads the settings.
TEST_F(HqMode, SubscriptionRetriesOnItsScheduleUntilTheAgentAnswers) {
  std::vector<unsigned> delays;
  std::vector<boost::function<bool()>> timers;
  // An attempt may add a timer: it runs from a copy, not from inside the growing list.
  auto fire = [&](std::size_t i) {
    boost::function<bool()> timer = timers.at(i);
    return timer();
  };
  std::time_t now = 1000;
  zu::zu_agent_t client(address(), 1);
  zu::agent_subscription_t subscription(
      client,
      [&](unsigned ms, const boost::function<bool()>& call) {
        delays.push_back(ms);
        timers.push_back(call);
      },
      [&] { return now; });

  subscription.start();
  EXPECT_EQ(delays, std::vector<unsigned>{10000});
  EXPECT_TRUE(subscription.timer_running);
  subscription.start();  // a series is running: no second one
  EXPECT_EQ(delays.size(), 1u);
  now += 110;
  EXPECT_TRUE(fire(0));
  now += 10;
  EXPECT_FALSE(fire(0)) << "two minutes are over: the 10-second timer ends";
  EXPECT_EQ(delays, (std::vector<unsigned>{10000, 30000}));
  EXPECT_FALSE(subscription.subscribed);

  agent_.reset(new zu_test::recording_agent_t(address()));
  int changes = 0;
  client.status_changed_signal.connect([&] { ++changes; });
  // The client's pool reconnects in its own time: the 30-second attempts go on (each
  // from a timer of its own) until one gets through.
  EXPECT_TRUE(zu_test::wait_for([&] {
    EXPECT_FALSE(fire(timers.size() - 1));
    return subscription.subscribed;
  }));
  EXPECT_TRUE(std::all_of(delays.begin() + 1, delays.end(), [](unsigned d) { return d == 30000; }));
  EXPECT_FALSE(subscription.timer_running);
  EXPECT_EQ(count("i_am"), 2u);
  EXPECT_EQ(count("subscribe"), 2u);
  EXPECT_GE(changes, 1);
  EXPECT_GE(count("status"), 1u) << "the reload asked the agent";
  const std::size_t started = delays.size();
  subscription.start();
  EXPECT_EQ(delays.size(), started) << "once subscribed, nothing more is started";
}

TEST_F(HqMode, StatusChangeOutsideTheModeOnlyLogs) {
  agent_.reset(new zu_test::recording_agent_t(address()));
  zu::zu_agent_t client(address(), 1);
  zu_test::log_capture_t log(zu::level_verbose);
  zu::on_agent_status_changed(client, false);
  EXPECT_EQ(log.count("hq server status has been changed"), 1u);
  EXPECT_EQ(log.count("is not HQ mode, ignoring"), 1u);
  EXPECT_TRUE(agent_->requests().empty());

  zu::on_agent_status_changed(client, true);
  EXPECT_EQ(log.count("Central protection server is available"), 1u);
}

}  // namespace
