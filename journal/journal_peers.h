#pragma once

#include "common/notify_id.h"

#include <string>

namespace zu {

// What the journal and its pop-up reach outside themselves: the notification settings,
// the sound player, the main window's status line and its Journal page. The composition
// hands the panel's own to the journal as it builds it; tests hand a fake. GTK thread only.
class journal_peers_if {
public:
  virtual ~journal_peers_if() = default;

  virtual bool notify_enabled() = 0;  // the setting Notify
  virtual int notify_timeout() = 0;   // NotifyTimeout, seconds
  // The sounds table's flag: whether entries of the kind pop up.
  virtual bool shows_popup(notify::notify_id kind) = 0;
  virtual void play_sound(notify::notify_id kind) = 0;
  virtual void set_status_text(const std::string& text) = 0;
  // Switches the main window to the Journal page.
  virtual void show_journal_page() = 0;
};

}  // namespace zu
