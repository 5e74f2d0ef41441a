#pragma once

#include "common/notify_id.h"

#include <boost/function.hpp>

#include <string>

namespace zu {

// What the settings window asks of the rest of the panel: the journal, the sound
// player and the modal path chooser. The panel core sets the journal and the sound
// player when it builds its components; until then journal texts only go to the log
// and sounds are not played. Tests set doubles here. GTK thread only.
struct settings_peers_t {
  boost::function<void(const std::string& source, notify::notify_id kind, const std::string& text)> journal_write;
  // Plays one sound file at once (the sounds page's Play button).
  boost::function<void(const std::string& file)> play_file;
  // Hands the sound player the source of the sounds table, once the window has one.
  boost::function<void(const boost::function<const notify::notify_map_t&()>& table)> sound_table;
  // The modal chooser (zu_gtk_choose_path by default): initial text and kind in,
  // chosen path out (the initial text when cancelled).
  boost::function<std::string(const std::string& initial, int kind)> choose_path;
  // The main window's status panel.
  boost::function<void(const std::string& text)> set_status_text;
  // Starts the agent configuration tool as administrator with extra options.
  boost::function<void(const std::string& options)> start_agent_config;
  // The error box (zu_utils::show_warning when unset).
  boost::function<void(const std::string& text)> show_warning;
};

settings_peers_t& settings_peers();

// Writes the journal entry, or logs it at error while no journal is set.
void settings_journal(const std::string& source, notify::notify_id kind, const std::string& text);

}  // namespace zu
