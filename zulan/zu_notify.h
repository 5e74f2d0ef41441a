#pragma once

#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>

#include <string>

namespace zu {

class guard_conf_t;

// The installed interface file of the threat pop-up.
std::string notify_interface_file();

// One pop-up window asking what to do with a dangerous file the file monitor found.
// The pop-up owns itself: it stays open after this handle is gone and ends on its OK
// button (the choice is sent to the monitor), on its window's destruction (no choice
// is sent) or through hide() (nothing is sent). Open pop-ups are registered by the
// question's id. GTK thread only.
class zu_notify_t {
public:
  // Reads the notification text and opens the pop-up; throws zu_error_t for a text
  // that is not a notification, and then no window opens.
  explicit zu_notify_t(const std::string& text, const std::string& interface_file = notify_interface_file());

  // Ends the open pop-up of that question without answering; unknown ids are ignored.
  static void hide(int id);
  // Whether a pop-up for that question is open.
  static bool is_open(int id);

  // Fired after "for all files" stored an action in the monitor settings and saved
  // them, so that the settings window can show the new values.
  static boost::signals2::signal<void(guard_conf_t&)>& actions_stored();

  class impl;

private:
  boost::shared_ptr<impl> impl_;
};

}  // namespace zu
