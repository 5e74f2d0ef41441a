#pragma once

#include "common/children_manager.h"

#include <boost/shared_ptr.hpp>

#include <memory>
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
// the script wrote to its standard error, when it wrote one. A run the shell could not
// start because `missing_script`, when given, is not there says that the updater is not
// installed instead.
std::string updater_failure_text(const child_exit_t& exit, const std::string& missing_script = "");

// Where the updater's outcome goes: the main object's tray refresh, the about texts,
// the status panel's text and the journal's error entries, and how fresh the bases are.
// The panel's is made where the main window is put together; GTK thread only.
class updater_outcome_if {
public:
  virtual ~updater_outcome_if() = default;
  virtual void update_tray() = 0;
  virtual void update_about() = 0;
  virtual void set_status_text(const std::string& text) = 0;
  virtual void journal_error(const std::string& text) = 0;
  virtual bool bases_fresh() = 0;
};

// The start-up wiring of the updater's signals to the two animations (the main
// window's "updater_img" and the tray), the refreshes and the outcome report. Once.
// The outcome is kept as long as the updater's signals.
void init_updater_signals(zu_update_t& updater, GtkWidget* updater_image, zu_tray_t& tray,
                          const boost::shared_ptr<updater_outcome_if>& outcome);

// Reports the end of a run; `missing_script` as for updater_failure_text.
void updater_exited_cb(const child_exit_t& exit, updater_outcome_if& outcome, const std::string& missing_script = "");

// Presses the status panel's updater button when it is sensitive, as a user would.
void start_updater(GtkWidget* updater_button);

}  // namespace zu
