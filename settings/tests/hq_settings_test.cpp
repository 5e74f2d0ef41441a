#include "settings/hq_settings.h"

#include "common/tests/gui_fixture.h"
#include "settings/tests/settings_fixture.h"
#include "test_support/recording_agent.h"
#include "test_support/temp_dir.h"
#include "zulan/zu_agent.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Status codes of the agent's answers, as the status class reads them.
class fake_agent_t : public zu::hq_agent_if {
public:
  bool get_hq_mode() const override { return mode; }
  void set_hq_mode(bool on) override { mode = on; }
  zu::zu_agent_status_t get_status() override { return status; }
  std::string server_value(const std::string& key) override { return key == "ServerHost" ? "hq.lan\n\n" : "4444\n"; }
  void set_status_text(const std::string& text) override { panel_texts.push_back(text); }
  void start_config_tool(const std::string& options) override { tool_options.push_back(options); }
  void journal_write(const std::string& source, zu::notify::notify_id, const std::string&) override {
    journal.push_back(source);
  }
  std::time_t now() const override { return clock; }

  bool mode = false;
  zu::zu_agent_status_t status{-1, 1};
  std::vector<std::string> panel_texts;
  std::vector<std::string> tool_options;
  std::vector<std::string> journal;  // the sources written
  std::time_t clock = 100000;
};

class HqSettings : public zu_test::gui_test_t {
protected:
  void SetUp() override {
    gui_test_t::SetUp();
    agent.reset(new fake_agent_t);
  }
  std::string label(const char* name) const { return gtk_label_get_text(GTK_LABEL(form.get(name))); }

  settings_test::form_t form;
  boost::shared_ptr<fake_agent_t> agent;
};

TEST_F(HqSettings, ModeOffSaysSoAndTouchesNothingElse) {
  zu::hq_settings_t block(form.form(), agent);
  EXPECT_EQ("Central protection mode is not activated", label("hq_status_label"));
  gchar* stock = nullptr;
  gtk_image_get_stock(GTK_IMAGE(form.get("hq_status_image")), &stock, nullptr);
  EXPECT_STREQ("gtk-no", stock);
  EXPECT_EQ("hq.lan", label("hq_address_label"));
  EXPECT_EQ("4444", label("hq_port_label"));
  EXPECT_TRUE(agent->panel_texts.empty());
  EXPECT_TRUE(agent->journal.empty());
}

TEST_F(HqSettings, ToggleShowsTheModeTheClientHolds) {
  zu::hq_settings_t block(form.form(), agent);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(form.get("hq_mode_checkbutton")), TRUE);
  EXPECT_TRUE(agent->mode);
  block.update_view_now();
  EXPECT_FALSE(agent->panel_texts.empty());
  gtk_button_clicked(GTK_BUTTON(form.get("hq_config_button")));
  ASSERT_EQ(1u, agent->tool_options.size());
}

// The block over an agent client and the agent double, with the mode held by the test
// (the panel's client never turns it on) and the server labels left to the fake above.
class held_mode_agent_t : public zu::client_hq_agent_t {
public:
  held_mode_agent_t(zu::zu_agent_t& client, const boost::shared_ptr<settings_test::fake_settings_peers_t>& peers,
                    bool mode)
      : client_hq_agent_t(client, peers), mode(mode) {}
  bool get_hq_mode() const override { return mode; }
  void set_hq_mode(bool on) override { mode = on; }
  std::string server_value(const std::string&) override { return "hq.lan"; }
  // Each block far from the last, so that the journal's pause between two entries about a
  // needed reconfiguration, kept for the whole process, never holds one back.
  std::time_t now() const override { return clock; }

  bool mode;
  const std::time_t clock = next_clock();

private:
  static std::time_t next_clock() {
    static std::time_t clock = 10000000;
    return clock += 1000;
  }
};

class HqSettingsOnAgent : public zu_test::gui_test_t {
protected:
  std::string address() const { return "local:" + (dir_ / "agent.sock"); }
  std::size_t status_requests() const {
    const std::vector<std::string> all = peer_.requests();
    return std::count(all.begin(), all.end(), "status");
  }
  std::string label(const settings_test::form_t& form, const char* name) const {
    return gtk_label_get_text(GTK_LABEL(form.get(name)));
  }
  static std::string stock(const settings_test::form_t& form) {
    gchar* id = nullptr;
    gtk_image_get_stock(GTK_IMAGE(form.get("hq_status_image")), &id, nullptr);
    return id != nullptr ? id : "";
  }

  zu_test::temp_dir_t dir_;
  zu_test::recording_agent_t peer_{address()};
  boost::shared_ptr<settings_test::fake_settings_peers_t> peers_ =
      boost::make_shared<settings_test::fake_settings_peers_t>();
};

// What the block shows follows the agent's answer. With the mode on: the status line,
// its icon, whether the mode can be switched, the reconfiguration note and its journal
// entry, the status panel's text, and leaving the mode when the agent wants a login,
// works alone or refused the credentials. With the mode off only the check button's
// sensitivity and the note follow the agent.
TEST_F(HqSettingsOnAgent, FollowsTheAgentsAnswer) {
  const std::string reconfigure = ", please reconfigure Agent.";
  const std::string unavailable = " Agent is temporarily unavailable: ";
  const struct {
    const char* name;
    bool listening;
    unsigned status, code;
    std::string text;
    const char* stock;
    bool reconfigure;  // the check button insensitive, the note shown, a journal entry
    bool leaves;       // the mode switched off
  } rows[] = {
      {"Ok", true, 2, 1, "Server is temporarily unavailable.", "gtk-jump-to", false, false},
      {"Online", true, 2, 0, "Connection to server is successfully established.", "gtk-yes", false, false},
      {"Waiting", true, 3, 0, unavailable + "Waiting approval from administrator of anti-virus network", "gtk-jump-to",
       false, false},
      {"BadCredentials", true, 4, 3, "Agent error: Authentication error" + reconfigure, "gtk-no", true, true},
      {"LoginRequired", true, 3, 4, unavailable + "Login and password are required" + reconfigure, "gtk-jump-to", true,
       true},
      {"Reconfigure", true, 3, 1, unavailable + "Invalid server name/port" + reconfigure, "gtk-jump-to", true, false},
      {"StandAlone", true, 1, 0, "Agent is operating in standalone mode" + reconfigure, "gtk-no", true, true},
      {"NoAnswer", false, 0, 0, "Agent is not working" + reconfigure, "gtk-no", true, false},
  };
  for (const auto& row : rows) {
    for (const bool mode : {true, false}) {
      SCOPED_TRACE(std::string(row.name) + (mode ? " mode on" : " mode off"));
      peer_.set_status(row.status, row.code);
      const std::size_t asked = status_requests();
      peers_->journal.clear();
      peers_->status.clear();
      settings_test::form_t form;
      zu::zu_agent_t client(row.listening ? address() : "local:" + (dir_ / "absent.sock"), 2);
      auto agent = boost::make_shared<held_mode_agent_t>(client, peers_, mode);
      zu::hq_settings_t block(form.form(), agent);

      if (row.listening) {
        EXPECT_GT(status_requests(), asked) << "the block asked the agent";
      }
      EXPECT_EQ(label(form, "hq_status_label"), mode ? row.text : "Central protection mode is not activated");
      EXPECT_EQ(stock(form), mode ? row.stock : "gtk-no");
      EXPECT_EQ(GTK_WIDGET_SENSITIVE(form.get("hq_mode_checkbutton")) != FALSE, !row.reconfigure);
      EXPECT_EQ(GTK_WIDGET_VISIBLE(form.get("agent_status_label")) != FALSE, row.reconfigure);
      EXPECT_EQ(
          label(form, "agent_status_label"),
          zu::zu_agent_status_t(row.listening ? int(row.status) : -1, row.listening ? int(row.code) : 1).nice_desc());
      const std::vector<std::string> entries =
          mode && row.reconfigure ? std::vector<std::string>{"Zulan|6|" + row.text} : std::vector<std::string>{};
      EXPECT_EQ(peers_->journal, entries);
      if (mode) {
        ASSERT_FALSE(peers_->status.empty());
        EXPECT_EQ(peers_->status.back(), row.text);
      } else {
        EXPECT_EQ(peers_->status, std::vector<std::string>{});
      }
      EXPECT_EQ(agent->mode, mode && !row.leaves);
      EXPECT_EQ(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(form.get("hq_mode_checkbutton"))) != FALSE, agent->mode);
    }
  }
}

// A status change that the agent client finds, whoever asked, refreshes the block; a
// block that is gone is left alone.
TEST_F(HqSettingsOnAgent, StatusChangeOfTheClientRefreshesTheBlock) {
  settings_test::form_t form;
  zu::zu_agent_t client(address(), 2);
  auto agent = boost::make_shared<held_mode_agent_t>(client, peers_, true);
  {
    zu::hq_settings_t block(form.form(), agent);
    EXPECT_EQ(label(form, "hq_status_label"), "Connection to server is successfully established.");
    peer_.set_status(3, 0);
    client.get_status();
    EXPECT_EQ(label(form, "hq_status_label"),
              " Agent is temporarily unavailable: Waiting approval from administrator of anti-virus network");
  }
  gtk_label_set_text(GTK_LABEL(form.get("hq_status_label")), "left");
  peer_.set_status(2, 0);
  client.get_status();
  EXPECT_EQ(label(form, "hq_status_label"), "left");
}

// Switching the mode asks the agent for its status first; a change it finds refreshes
// the block, and the mode the user asked for is still the one switched to.
TEST_F(HqSettingsOnAgent, ToggleAsksForTheStatusBeforeSwitching) {
  settings_test::form_t form;
  zu::zu_agent_t client(address(), 2);
  auto agent = boost::make_shared<held_mode_agent_t>(client, peers_, false);
  peer_.set_status(3, 0);
  zu::hq_settings_t block(form.form(), agent);
  const std::size_t asked = status_requests();
  peer_.set_status(2, 0);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(form.get("hq_mode_checkbutton")), TRUE);
  EXPECT_GT(status_requests(), asked);
  EXPECT_TRUE(agent->mode);
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(form.get("hq_mode_checkbutton"))));
  block.update_view_now();
  EXPECT_EQ(label(form, "hq_status_label"), "Connection to server is successfully established.");
}

}  // namespace
