#pragma once

#include "common/children_manager.h"

#include <boost/function.hpp>

#include <string>

typedef struct _GtkWidget GtkWidget;

namespace zu {

class zu_update_t;
class zu_tray_t;

// What the end of an update run reports, by how the script ended and the bases' age then.
enum class updater_report_t {
  none,           // updated, but the bases are still not fresh: the status text stays
  bases_updated,  // status text "Bases have been updated."
  clear_status,   // status 2: the status text is emptied
  failed,         // any other status, or a signal: a journal error "Updater failed ..."
};
updater_report_t updater_report(const child_exit_t& exit, bool bases_fresh);

// The journal text of a failed run: the exit status or the signal, then the last line
// the script wrote to its standard error, when it wrote one.
std::string updater_failure_text(const child_exit_t& exit);

// Where the updater's outcome goes: the main object's tray refresh, the about texts,
// the status panel's text and the journal's error entries, and how fresh the bases are.
struct updater_hooks_t {
  boost::function<void()> update_tray;
  boost::function<void()> update_about;
  boost::function<void(const std::string&)> set_status_text;
  boost::function<void(const std::string&)> journal_error;
  boost::function<bool()> bases_fresh;  // from the bases' time stamp when empty
};

// The start-up wiring of the updater's signals to the two animations (the main
// window's "updater_img" and the tray), the refreshes and the outcome report. Once.
void init_updater_signals(zu_update_t& updater, GtkWidget* updater_image, zu_tray_t& tray,
                          const updater_hooks_t& hooks);

// Reports the end of a run.
void updater_exited_cb(const child_exit_t& exit, const updater_hooks_t& hooks);

// Presses the status panel's updater button when it is sensitive, as a user would.
void start_updater(GtkWidget* updater_button);

}  // namespace zu
