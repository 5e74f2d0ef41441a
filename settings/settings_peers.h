#pragma once

#include "common/notify_id.h"

#include <boost/function.hpp>

#include <string>

namespace zu {

// What the settings window reaches outside itself: the journal, the sound player, the
// modal path chooser, the main window's status panel, the agent configuration tool and
// the error box. The composition hands the panel's own to the window as it builds it;
// tests hand a fake. GTK thread only.
class settings_peers_if {
public:
  virtual ~settings_peers_if() = default;

  virtual void journal_write(const std::string& source, notify::notify_id kind, const std::string& text) = 0;
  // Plays one sound file at once (the sounds page's Play button).
  virtual void play_file(const std::string& file) = 0;
  // Hands the sound player the source of the sounds table, once the window has one.
  virtual void sound_table(const boost::function<const notify::notify_map_t&()>& table) = 0;
  // The modal chooser: initial text and kind in, chosen path out (the initial text when
  // cancelled).
  virtual std::string choose_path(const std::string& initial, int kind) = 0;
  virtual void set_status_text(const std::string& text) = 0;
  // Starts the agent configuration tool as administrator with extra options.
  virtual void start_agent_config(const std::string& options) = 0;
  virtual void show_warning(const std::string& text) = 0;
};

}  // namespace zu
