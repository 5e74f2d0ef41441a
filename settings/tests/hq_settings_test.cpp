#include "settings/hq_settings.h"

#include "common/tests/gui_fixture.h"
#include "settings/tests/settings_fixture.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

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

}  // namespace
