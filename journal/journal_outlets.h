#pragma once

#include "journal/notify_id.h"

#include <boost/function.hpp>

#include <string>

namespace zu {

// What the journal and its pop-up reach outside themselves: the notification settings,
// the sound player, the main window's status line and its Journal page. Start-up fills
// them on the GTK thread before the first entry is written; an empty one is skipped
// (no pop-up, no sound, no status text).
struct journal_outlets_t {
  boost::function<bool()> notify_enabled;                // the setting Notify
  boost::function<int()> notify_timeout;                 // NotifyTimeout, seconds
  boost::function<bool(notify::notify_id)> shows_popup;  // the sounds table's show flag
  boost::function<void(notify::notify_id)> play_sound;   // the sound player's play
  boost::function<void(const std::string&)> set_status_text;
  boost::function<void()> show_journal_page;  // switch to "Journal"
};

// The process-wide outlets; GTK thread only.
journal_outlets_t& journal_outlets();

// The settings through the outlets; without them, no pop-ups. GTK thread only.
bool outlet_notify_enabled();
int outlet_notify_timeout();

}  // namespace zu
