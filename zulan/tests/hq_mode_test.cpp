// The central-protection steps on the agent double. The panel's own client never turns
// the mode on, so the steps of the on path are driven with a client of the test's.
#include "common/tests/log_capture.h"
#include "common/storable_map.h"
#include "common/zu_conf.h"
#include "common/zu_values.h"
#include "test_support/agent_double.h"
#include "test_support/recording_agent.h"
#include "test_support/temp_dir.h"
#include "zulan/hq_mode.h"
#include "zulan/tests/core_fixture.h"
#include "zulan/zu_agent.h"

#include <boost/make_shared.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Counts the refills of the settings window and keeps the pages' last sensitivity
// ("scanner marlix updater" as 0 and 1, "-" while none was set).
class counting_settings_t : public zu::settings_if {
public:
  void reset() override { ++resets; }
  void set_scanner_page_sensitive(bool on) override { pages[0] = on ? '1' : '0'; }
  void set_marlix_page_sensitive(bool on) override { pages[2] = on ? '1' : '0'; }
  void set_updater_page_sensitive(bool on) override { pages[4] = on ? '1' : '0'; }
  int resets = 0;
  std::string pages = "- - -";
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

// The apply with the mode held on asks the agent for the user's rights once and puts
// them in force; a refused request ends the apply in the journal, the steps before it
// done. With the mode off (the running panel) no rights request is made.
TEST_F(HqMode, ApplyAsksForRightsWhileTheModeIsOn) {
  ASSERT_TRUE(mkdir(zu::values::ravlo_dir().c_str(), 0755) == 0 || errno == EEXIST);
  std::atomic<int> rights_requests{0};
  std::atomic<bool> refuse{false};
  std::atomic<int> announcements{0};
  zu_test::agent_handlers_t handlers;
  handlers.rights = [&](const ravlo::kelpd::RvRightsServer::Request&) {
    ++rights_requests;
    // The scanner settings withheld, every other right granted.
    return ravlo::kelpd::RvRightsServer::Answer(
        !refuse, {{47, true}, {48, false}, {50, true}, {51, true}, {52, true}, {54, true}});
  };
  handlers.iam = [&](const ravlo::kelpd::RvIAmServer::Request&) {
    ++announcements;
    return true;
  };
  // Waiting for approval: the settings are not reloaded.
  handlers.status = [] { return ravlo::kelpd::RvAgentStatusServer::Answer(3, 0); };
  zu_test::agent_double_t double_agent(address(), handlers);

  const struct {
    const char* name;
    bool hq_mode;
    bool refused;
    int rights_requests;
    const char* pages;
    bool journal_error;
    bool subscribed;
    const char* title;
  } rows[] = {
      {"ModeOn", true, false, 1, "0 1 0", false, true, "Ravlo Zulan for Linux central protection mode"},
      {"ModeOnRightsRefused", true, true, 1, "- - -", true, false, "Ravlo Zulan for Linux central protection mode"},
      {"ModeOff", false, false, 0, "1 1 1", false, false, "Ravlo Zulan for Linux"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    rights_requests = 0;
    announcements = 0;
    refuse = row.refused;
    settings_->pages = "- - -";
    zu::zu_agent_t client(address(), 2);
    std::vector<unsigned> timers;
    zu::agent_subscription_t subscription(client,
                                          [&](unsigned ms, const boost::function<bool()>&) { timers.push_back(ms); });
    const std::size_t journal_before = zu_test::recorded().locked([] { return zu_test::recorded().journal.size(); });

    zu::apply_hq_mode(client, row.hq_mode, subscription);

    EXPECT_EQ(rights_requests, row.rights_requests);
    EXPECT_EQ(settings_->pages, row.pages);
    const std::vector<std::string> journal = zu_test::recorded().locked([] { return zu_test::recorded().journal; });
    const std::vector<std::string> added(journal.begin() + journal_before, journal.end());
    if (row.journal_error) {
      ASSERT_EQ(added.size(), 1u);
      EXPECT_EQ(added[0].rfind("Zulan|" + std::to_string(zu::notify::errors) + "|", 0), 0u) << added[0];
      EXPECT_FALSE(client.get_rights().get(zu_rights::rights_run_scan)) << "a refusal grants nothing";
    } else {
      EXPECT_EQ(added, std::vector<std::string>{});
    }
    // The steps before the rights are done either way.
    EXPECT_EQ(zu::conditions().data()["HQMode"], row.hq_mode ? "1" : "0");
    EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(w("window1")))), row.title);
    EXPECT_EQ(GTK_WIDGET_SENSITIVE(w("update_menuitem")) != FALSE, !row.hq_mode);
    EXPECT_EQ(subscription.subscribed, row.subscribed);
    EXPECT_EQ(announcements, row.subscribed ? 2 : 0);
    EXPECT_TRUE(timers.empty());
  }
  // The panel's own apply puts everything back as the running panel has it.
  zu::apply_hq_mode();
  EXPECT_EQ(zu::conditions().data()["HQMode"], "0");
}

}  // namespace
