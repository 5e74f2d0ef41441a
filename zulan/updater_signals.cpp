/*
 * Turns the end of an updater run into what the main window shows, and wires the updater's signals
 * once at start-up. updater_report picks one of four outcomes, checking a signal first, then
 * status 0 split by how fresh the bases are, then status 2, and treating the rest as failure.
 * updater_failure_text builds the journal line for a failure, and updater_exited_cb joins the two
 * to an updater_outcome_if. init_updater_signals ties the two animations and the refreshes to the
 * start and end of a run, and the report to its exit. start_updater presses the panel's button.
 */
#include "zulan/updater_signals.h"

#include "common/guarded.h"
#include "common/zu_log.h"
#include "zulan/zu_animation.h"
#include "zulan/zu_tray.h"
#include "zulan/zu_update.h"

#include <boost/format.hpp>
#include <boost/shared_ptr.hpp>
#include <gtk/gtk.h>
#include <libintl.h>

#include <cstring>

namespace zu {

namespace {

// The shell's exit status for a command it cannot find.
int const command_not_found = 127;

}  // namespace

// Worked cases: status 0 with fresh bases gives bases_updated, status 0 with old bases gives none,
// status 2 gives clear_status, and status 1 or 127 gives failed.
updater_report_t updater_report(const child_exit_t& exit, bool bases_fresh) {
  // A signal is never read as a status: SIGINT is no "nothing to do".
  if (exit.signal != 0) return updater_report_t::failed;
  if (exit.status == 0) return bases_fresh ? updater_report_t::bases_updated : updater_report_t::none;
  if (exit.status == 2) return updater_report_t::clear_status;
  return updater_report_t::failed;
}

// The not-installed wording needs all three: no signal, status 127 and a non-empty missing_script;
// status 127 with "" falls through to the plain "exit status 127" text.
std::string updater_failure_text(const child_exit_t& exit, const std::string& missing_script) {
  // The shell's own "not found" means nothing to a user who never installed the updater.
  if (exit.signal == 0 && exit.status == command_not_found && !missing_script.empty())
    return (boost::format(gettext("The updater is not installed: %s")) % missing_script).str();
  // strsignal supplies the signal's name, so SIGTERM gives "(signal Terminated(15))".
  std::string text =
      exit.signal != 0
          ? (boost::format(gettext("Updater failed (signal %s(%d))")) % strsignal(exit.signal) % exit.signal).str()
          : (boost::format(gettext("Updater failed (exit status %d)")) % exit.status).str();
  // The script's last error line is added to both failure forms, but never to the not-installed
  // text.
  if (!exit.error_line.empty()) text += ": " + exit.error_line;
  return text;
}

void updater_exited_cb(const child_exit_t& exit, updater_outcome_if& outcome, const std::string& missing_script) {
  // Because of the short-circuit, bases_fresh is only asked when exit.succeeded() holds.
  bool const fresh = exit.succeeded() && outcome.bases_fresh();
  switch (updater_report(exit, fresh)) {
    case updater_report_t::bases_updated: outcome.set_status_text(gettext("Bases have been updated.")); break;
    case updater_report_t::clear_status: outcome.set_status_text(""); break;
    case updater_report_t::failed: outcome.journal_error(updater_failure_text(exit, missing_script)); break;
    case updater_report_t::none: break;
  }
}

void init_updater_signals(zu_update_t& updater, GtkWidget* updater_image, zu_tray_t& tray,
                          const boost::shared_ptr<updater_outcome_if>& outcome) {
  // Both animations are captured by value, so they stay alive with the connections; the lambdas
  // are mutable so the non-const start and stop can act on the captured copy.
  zu_animation_t picture = updater_picture_animation(updater_image);
  zu_animation_t tray_frames = tray_update_animation(&tray);
  updater.started_signal.connect([picture]() mutable { picture.start(); });
  updater.started_signal.connect([tray_frames]() mutable { tray_frames.start(); });
  updater.finished_signal.connect([picture]() mutable { picture.stop(); });
  updater.finished_signal.connect([tray_frames]() mutable { tray_frames.stop(); });
  // Slots run in the order they were connected, so each end first stops the picture and the tray
  // frames, then refreshes the tray, then the about texts.
  updater.finished_signal.connect([outcome] { outcome->update_tray(); });
  updater.finished_signal.connect([outcome] { outcome->update_about(); });
  // The updater owns the signal, so it outlives every call of this slot.
  updater.exited_signal.connect([outcome, &updater](const child_exit_t& exit) {
    // missing_script is read at each end, so an updater whose script exists passes "" and never
    // gets the not-installed text.
    guarded("updater_exited_cb", [&] { updater_exited_cb(exit, *outcome, updater.missing_script()); });
  });
}

void start_updater(GtkWidget* updater_button) {
  // A null or insensitive button does nothing; otherwise the clicked signal runs the button's own
  // handler, as a user's press would.
  if (updater_button != nullptr && GTK_WIDGET_IS_SENSITIVE(updater_button))
    gtk_button_clicked(GTK_BUTTON(updater_button));
}

}  // namespace zu
