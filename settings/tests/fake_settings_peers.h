#pragma once

#include "settings/settings_peers.h"

#include <boost/function.hpp>

#include <string>
#include <vector>

namespace settings_test {

// The settings window's peers as the tests play them: what the window hands out is
// recorded, and the chooser answers as the test says (cancelled, by default).
class fake_settings_peers_t : public zu::settings_peers_if {
public:
  void journal_write(const std::string& source, zu::notify::notify_id kind, const std::string& text) override {
    journal.push_back(source + "|" + std::to_string(int(kind)) + "|" + text);
  }
  void play_file(const std::string& file) override { played.push_back(file); }
  void sound_table(const boost::function<const zu::notify::notify_map_t&()>&) override { ++tables; }
  std::string choose_path(const std::string& initial, int kind) override {
    return chooser ? chooser(initial, kind) : initial;
  }
  void set_status_text(const std::string& text) override { status.push_back(text); }
  void start_agent_config(const std::string& options) override { tool_options.push_back(options); }
  void show_warning(const std::string& text) override { warnings.push_back(text); }

  std::vector<std::string> journal;  // "source|kind|text"
  std::vector<std::string> played;
  int tables = 0;
  boost::function<std::string(const std::string& initial, int kind)> chooser;
  std::vector<std::string> status;
  std::vector<std::string> tool_options;
  std::vector<std::string> warnings;
};

}  // namespace settings_test
