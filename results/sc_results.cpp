/*
 * The scanner's results page: while a scan runs it shows progress, an elapsed-time clock and the
 * current file, and it collects threat rows in a results_treeview_t and counts in
 * sc_results_stats_t. sc_results_t forwards every call to a shared impl, which holds a weak
 * pointer to itself so that delayed work can tell whether the page still exists. set_sensitive
 * switches between the scanning view and the idle status view and marks where a scan's count
 * starts. add takes each result with its report entries, and scanner_finished or
 * scanner_terminated closes a run. The neutralize button and menus send the selected rows to the
 * peers, and New scanning hands the waiting rows to the Results page before clearing the list and
 * counts.
 */
#include "results/sc_results.h"

#include "common/do_main_iteraction.h"
#include "common/glade_xml.h"
#include "common/gsignals_holder.h"
#include "common/guarded.h"
#include "common/notify_id.h"
#include "common/progress_dialog.h"
#include "common/zu_dialogs.h"
#include "common/zu_log.h"
#include "common/zu_pictures.h"
#include "common/zu_switcher.h"
#include "common/zu_sync.h"
#include "common/zu_time.h"
#include "common/zu_utils.h"
#include "common/zu_values.h"
#include "report_parser/report_parser.h"
#include "results/file_result.h"
#include "results/results_counting.h"
#include "results/results_treeview.h"
#include "results/sc_results_model.h"
#include "results/sc_results_stats.h"
#include "zulan/zu_animation.h"

#include <boost/format.hpp>
#include <boost/weak_ptr.hpp>

#include <gtk/gtk.h>
#include <libintl.h>

#include <ctime>
#include <memory>

namespace zu {

namespace {

// The text is escaped before it goes into the format, so '<' or '&' in a file path cannot break
// the Pango markup; `format` must hold exactly one %s.
void set_markup(GtkWidget* label, const char* format, const std::string& text) {
  gtk_label_set_markup(GTK_LABEL(label), (boost::format(format) % zu_utils::escape_markup(text)).str().c_str());
}

// One %s placeholder, filled by set_scanning_label through set_markup.
const char* const scanning_markup = "<span size=\"large\" color=\"#777777\"><b>%s</b></span>";

// More rows than this get a progress window while they move to the Results page.
const std::size_t rows_without_dialog = 100;

}  // namespace

// Owns the page's widgets, list, counts, animation and clock; every GTK handler gets the raw
// `this` as its user data.
class sc_results_t::impl {
public:
  impl(const glade_xml_t* form, boost::shared_ptr<sc_results_peers_if> peers, const std::string& list_file,
       const std::string& stats_file);
  // Removing the timeout keeps GLib from calling update_time with a destroyed impl.
  ~impl() {
    if (timer_id_ != 0) g_source_remove(timer_id_);
    animation_.stop();
  }
  impl(const impl&) = delete;
  impl& operator=(const impl&) = delete;

  void set_status(const std::string& text) { gtk_label_set_text(GTK_LABEL(w_.results_status), text.c_str()); }
  void set_sensitive(bool sensitive);
  void set_progress(double fraction);
  void add(const file_result_t& result, const std::vector<report::entry_t>& entries);
  void scanner_finished();
  void scanner_terminated();
  int number_of_notifies() const { return list_->number_of_notifies(); }
  void save_now() { stats_->save_now(); }

  // Set by sc_results_t's constructor once the owning shared_ptr exists; delayed callbacks lock it
  // and do nothing if the page is gone.
  boost::weak_ptr<impl> self;

private:
  // The widgets the page changes after it is built, looked up once from the form: a
  // name the form lacks fails the construction, not a later click.
  struct widgets_t {
    explicit widgets_t(const glade_xml_t& form);
    GtkWidget* const results_status;
    GtkWidget* const scanning_label;
    GtkWidget* const percent_label;
    GtkWidget* const timer_label;
    GtkWidget* const results_status_label;
    GtkWidget* const lupa_image;
    GtkWidget* const scan_image;
    GtkWidget* const scanning_area;
    GtkWidget* const scanning_vbox;
    GtkWidget* const status_area;
    GtkWidget* const progressbar;
    GtkWidget* const pause_button;
    GtkWidget* const continue_button;
    GtkWidget* const new_scanning_button;
    GtkWidget* const neutralize_label;
    GtkWidget* const neutralize_image;
    GtkWidget* const neutralize_menu;
    GtkWidget* const menuitem_cure;
    GtkWidget* const menuitem_quarantine;
    GtkWidget* const menuitem_delete;
  };

  void update_results_status_and_image(const std::string& text);
  void show_result_message();
  void menuitem_activated();
  void neutralize();
  void apply_to_selected(void (sc_results_peers_if::*action)(file_result_t&));
  void new_scanning();
  void set_scanning_label(const std::string& text) {
    if (text == scanning_text_) return;
    scanning_text_ = text;
    set_markup(w_.scanning_label, scanning_markup, text);
  }
  void show_pause(bool pause) {
    gtk_widget_set_visible(w_.pause_button, pause);
    gtk_widget_set_visible(w_.continue_button, !pause);
  }

  static gboolean update_time(gpointer data);
  static void on_stop(GtkButton*, gpointer data);
  static void on_pause(GtkButton*, gpointer data);
  static void on_continue(GtkButton*, gpointer data);
  static void on_neutralize(GtkButton*, gpointer data);
  static void on_neutralize_menu(GtkButton*, gpointer data);
  static void on_menuitem(GtkMenuItem*, gpointer data);
  static void on_popup_cure(GtkMenuItem*, gpointer data);
  static void on_popup_quarantine(GtkMenuItem*, gpointer data);
  static void on_popup_delete(GtkMenuItem*, gpointer data);
  static void on_new_scanning(GtkButton*, gpointer data);

  // Built first among the members, so the list, stats and animation initializers can use the
  // looked-up widgets.
  widgets_t const w_;
  boost::shared_ptr<sc_results_peers_if> peers_;
  std::unique_ptr<results_treeview_t> list_;
  std::unique_ptr<sc_results_stats_t> stats_;
  zu_animation_t animation_;
  // Path of the previous result given to add; an entry with the same path is counted as part of
  // that file.
  std::string last_checked_file_;
  // The scanned count when the page last switched between scanning and idle. The
  // Results page adds the count it is told to its total at each scan's end, so it must
  // hear of this scan's objects only, not of every one since New scanning.
  unsigned scan_start_ = 0;
  // Starts at -1 so the first set_progress call writes the percent label for any value sc_percent
  // returns other than -1.
  int shown_percent_ = -1;
  // Last text written to the scanning label, so an unchanged text is not parsed as markup again.
  std::string scanning_text_;
  // 0 means no clock is running; update_time sets it back to 0 when it stops itself.
  guint timer_id_ = 0;
  // Flag that switcher_t holds while new_scanning runs, so a nested call is refused.
  active_t new_scanning_active_;
  gsignals_holder_t signals_;
};

sc_results_t::impl::widgets_t::widgets_t(const glade_xml_t& form)
    : results_status(form.get("results_status")),
      scanning_label(form.get("scanning_label")),
      percent_label(form.get("percent_label")),
      timer_label(form.get("timer_label")),
      results_status_label(form.get("results_status_label")),
      lupa_image(form.get("lupa_image")),
      scan_image(form.get("scan_image")),
      scanning_area(form.get("scanning_area")),
      scanning_vbox(form.get("scanning_vbox")),
      status_area(form.get("status_area")),
      progressbar(form.get("scanner_progressbar")),
      pause_button(form.get("pause_button")),
      continue_button(form.get("continue_button")),
      new_scanning_button(form.get("new_scanning_button")),
      neutralize_label(form.get("neutralize_button_label")),
      neutralize_image(form.get("neutralize_image")),
      neutralize_menu(form.get("neutralize_menu")),
      menuitem_cure(form.get("menuitem_cure")),
      menuitem_quarantine(form.get("menuitem_quarantine")),
      menuitem_delete(form.get("menuitem_delete")) {}

// An empty list_file or stats_file falls back to a file under values::ravlo_dir(); the animation
// draws each scanning frame into scan_image.
sc_results_t::impl::impl(const glade_xml_t* form, boost::shared_ptr<sc_results_peers_if> peers,
                         const std::string& list_file, const std::string& stats_file)
    : w_(*form),
      peers_(std::move(peers)),
      list_(new results_treeview_t(form->get("results_treeview"), form->get("popup_menu"),
                                   list_file.empty() ? values::ravlo_dir() + "/.sc_results" : list_file)),
      stats_(
          new sc_results_stats_t(form, stats_file.empty() ? values::ravlo_dir() + "/.sc_results_stats" : stats_file)),
      animation_([image = w_.scan_image](GdkPixbuf* frame) { gtk_image_set_from_pixbuf(GTK_IMAGE(image), frame); },
                 zu_pictures::scanning_pixbufs(), 200) {
  log_at(level_verbose, "## construct sc_results ##");
  GtkWidget* const neutralize_button = form->get("neutralize_button");
  signals_.connect(form->get("stop_button"), "clicked", &impl::on_stop, this);
  signals_.connect(w_.pause_button, "clicked", &impl::on_pause, this);
  signals_.connect(w_.continue_button, "clicked", &impl::on_continue, this);
  signals_.connect(neutralize_button, "clicked", &impl::on_neutralize, this);
  signals_.connect(form->get("neutralize_menu_button"), "clicked", &impl::on_neutralize_menu, this);
  for (GtkWidget* item : {w_.menuitem_cure, w_.menuitem_quarantine, w_.menuitem_delete})
    signals_.connect(item, "activate", &impl::on_menuitem, this);
  signals_.connect(form->get("popup_menuitem_cure"), "activate", &impl::on_popup_cure, this);
  signals_.connect(form->get("popup_menuitem_quarantine"), "activate", &impl::on_popup_quarantine, this);
  signals_.connect(form->get("popup_menuitem_delete"), "activate", &impl::on_popup_delete, this);
  signals_.connect(w_.new_scanning_button, "clicked", &impl::on_new_scanning, this);
  // Cure starts checked, so menuitem_activated gives the neutralize button the Cure caption and
  // picture.
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w_.menuitem_cure), TRUE);
  menuitem_activated();
  // Starts in the idle view with the animation stopped; this also stores the current scanned count
  // in scan_start_.
  set_sensitive(false);
  show_pause(true);
  list_->selection_signal.connect(
      [neutralize_button](bool any) { gtk_widget_set_sensitive(neutralize_button, any ? TRUE : FALSE); });
  // The selection signal fires only on changes, so the button's state for rows already loaded is
  // set here.
  gtk_widget_set_sensitive(neutralize_button, list_->get_selected().empty() ? FALSE : TRUE);
  // Threats still waiting for a decision keep the last run's list and figures.
  if (list_->number_of_notifies() == 0) {
    list_->clear();
    stats_->clear();
    scan_start_ = 0;
  }
}

// Each switch stores the scanned count so far in scan_start_, which add subtracts before telling
// the Results page. Going idle only stops the animation; the clock stops itself once the scan is
// no longer active.
void sc_results_t::impl::set_sensitive(bool sensitive) {
  log_at(level_debug, std::string("scanner results activated: ") + (sensitive ? "yes" : "no"));
  scan_start_ = stats_->scanner_scanned();
  gtk_widget_set_visible(w_.scanning_area, sensitive);
  gtk_widget_set_visible(w_.status_area, !sensitive);
  gtk_widget_set_sensitive(w_.new_scanning_button, sensitive ? FALSE : TRUE);
  if (!sensitive) {
    animation_.stop();
    return;
  }
  animation_.start();
  set_status(gettext("Loading"));
  show_pause(true);
  set_progress(0.0);
  // The scanner front-end calls this just before it marks the scan active; a call
  // during a scan must not add a second clock.
  if (!peers_->scan_active() && timer_id_ == 0) timer_id_ = g_timeout_add(1000, &impl::update_time, this);
}

// GLib timeout called once a second. Returning TRUE keeps it going while the peers report an
// active scan; the first call that finds none clears timer_id_, so set_sensitive can start a new
// clock, and returns FALSE, which removes the source.
gboolean sc_results_t::impl::update_time(gpointer data) {
  impl* me = static_cast<impl*>(data);
  bool running = false;
  guarded("sc_results::update_time", [me, &running] {
    running = me->peers_->scan_active();
    if (running)
      gtk_label_set_text(GTK_LABEL(me->w_.timer_label),
                         zu_utils::get_format_gm_time("%H:%M:%S", me->peers_->scan_time()).c_str());
  });
  if (running) return TRUE;
  me->timer_id_ = 0;
  return FALSE;
}

// sc_shown_progress may give a negative value; the bar then shows 0. Each call also shows the
// progress box and sets the scanning label to Scanning.
void sc_results_t::impl::set_progress(double fraction) {
  double const shown = sc_shown_progress(fraction);
  gtk_widget_show(w_.scanning_vbox);
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(w_.progressbar), shown < 0 ? 0 : shown);
  // Every result comes with a progress; the labels are parsed again only when they change.
  int const percent = sc_percent(fraction);
  if (percent != shown_percent_) {
    shown_percent_ = percent;
    gtk_label_set_markup(
        GTK_LABEL(w_.percent_label),
        (boost::format("<span size=\"large\" color=\"#777777\"><b> - %d %%</b></span>") % percent).str().c_str());
  }
  set_scanning_label(gettext("Scanning"));
}

// Shows the result's path as status, lists it only when it is infected or has an action word, then
// counts each report entry. A result with no action word that is not infected is still counted but
// gets no row.
void sc_results_t::impl::add(const file_result_t& result, const std::vector<report::entry_t>& entries) {
  set_status(result.path);
  const std::string& word = result.action;
  // has_error holds for every entry of the result once the action is "contains an error" or any
  // single entry is an error.
  bool has_error = word == "contains an error";
  for (const report::entry_t& entry : entries)
    if (entry.info.type == report::entry_error) has_error = true;
  if (result.infected || !word.empty()) guarded("sc_results::add", [&] { list_->add(result); });
  for (const report::entry_t& entry : entries) {
    // Runs do_main_iteraction_t's pending work before each entry, so a result with many entries
    // does not hold it back.
    do_main_iteraction_t::instance().do_all();
    guarded("sc_results::add", [&] {
      boost::optional<report::entry_info_t> const info =
          sc_counted_info(word, entry, has_error, entry.path == last_checked_file_);
      if (!info) return;
      // One entry may yield several counted infos, depending on whether the scanner acted on the
      // threat; each is added to the stats.
      for (const report::entry_info_t& counted : results_counted_infos(*info, report::threat_acted_on(entry.info)))
        stats_->add(counted);
    });
  }
  // The Results page shows the running total; nothing is drawn between the entries, so
  // it learns the total once per result. A result the scanner acted on is an object of
  // the scan too, and a result the file actions give back changes no count: telling the
  // count again is harmless.
  if (!entries.empty())
    guarded("sc_results::add", [&] { peers_->set_scanner_scanned(stats_->scanner_scanned() - scan_start_); });
  // Example of the count told above: scan_start_ 40 and a scanned count of 55 give the Results
  // page 15.
  stats_->update_view();
  last_checked_file_ = result.path;
}

// Builds the summary from the scanner's exit status (if any), the given text and a threats line.
// Example: exit status "E" and no threats give "E\nScanning finished" with no "not detected" line.
void sc_results_t::impl::update_results_status_and_image(const std::string& text) {
  std::string const failure = peers_->exit_status();
  std::string summary = failure;
  if (!summary.empty()) summary += "\n";
  summary += text;
  bool const threats = stats_->threats_found();
  // A scanner that failed did not look at everything: finding nothing proves nothing.
  if (threats)
    summary += std::string("\n") + gettext("Threats have been detected.");
  else if (failure.empty())
    summary += std::string("\n") + gettext("Threats have not been detected.");
  // The warning picture appears whenever the stats hold a threat, whatever the exit status.
  gtk_image_set_from_pixbuf(GTK_IMAGE(w_.lupa_image), threats ? zu_pictures::lupa_warn() : zu_pictures::lupa());
  set_markup(w_.results_status_label, "<span size=\"x-large\"><b>%s</b></span>", summary);
}

// Fills the bar, writes the summary, switches to idle and refreshes the figures; only a finished
// scan is written to the journal.
void sc_results_t::impl::scanner_finished() {
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(w_.progressbar), 1.0);
  update_results_status_and_image(gettext("Scanning finished"));
  set_sensitive(false);
  stats_->update_view();
  peers_->journal_write("Scanner", notify::scanning_finished, gettext("Scanning finished"));
}

// Same as scanner_finished but writes no journal entry.
void sc_results_t::impl::scanner_terminated() {
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(w_.progressbar), 1.0);
  update_results_status_and_image(gettext("Scanning terminated."));
  set_sensitive(false);
  stats_->update_view();
}

// The first checked item of the three sets the neutralize button's caption, translated at run
// time, and picture; if none is checked both stay as they were.
void sc_results_t::impl::menuitem_activated() {
  struct choice_t {
    GtkWidget* item;
    const char* caption;
    GdkPixbuf* (*picture)();
  } const choices[] = {{w_.menuitem_cure, "Cure", &zu_pictures::cure},
                       {w_.menuitem_quarantine, "Move to quarantine", &zu_pictures::move_to_quarantine},
                       {w_.menuitem_delete, "Remove", &zu_pictures::remove}};
  for (const choice_t& choice : choices) {
    if (!gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(choice.item))) continue;
    gtk_label_set_text(GTK_LABEL(w_.neutralize_label), gettext(choice.caption));
    gtk_image_set_from_pixbuf(GTK_IMAGE(w_.neutralize_image), choice.picture());
    return;
  }
}

// Runs the popup handler of the checked item directly with this page, so the button and the popup
// menu share one path; at most one action runs.
void sc_results_t::impl::neutralize() {
  if (gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(w_.menuitem_cure)))
    on_popup_cure(nullptr, this);
  else if (gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(w_.menuitem_quarantine)))
    on_popup_quarantine(nullptr, this);
  else if (gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(w_.menuitem_delete)))
    on_popup_delete(nullptr, this);
}

// Each row is a copy taken from get_selected, so whatever the action changes in it never reaches
// the list.
void sc_results_t::impl::apply_to_selected(void (sc_results_peers_if::*action)(file_result_t&)) {
  for (file_result_t row : list_->get_selected()) ((*peers_).*action)(row);
}

// Writes a journal entry only when the summary of cured, moved and removed paths is not empty.
void sc_results_t::impl::show_result_message() {
  sc_action_paths_t paths = peers_->take_action_paths();
  std::string const text = sc_actions_summary(paths.cured, paths.moved, paths.removed);
  if (!text.empty()) peers_->journal_write("Scanner", notify::info, text);
}

// With waiting rows the user must confirm first. The rows are taken before the list is cleared,
// then sent to the Results page one by one. Example: 150 rows open a progress window, 100 rows do
// not; the window's fraction runs from 0 up to 149/150.
void sc_results_t::impl::new_scanning() {
  if (list_->number_of_notifies() > 0 &&
      !zu_utils::ask_dialog(gettext("Attention! Some threats were not processed! If you start new scan, current "
                                    "information about unprocessed threats will be discarded. Start new scanning?"),
                            false, peers_->main_window()))
    return;
  std::vector<file_result_t> rows = list_->get_notifies();
  // The clock label is reset to 00:00:00, since update_time stops writing it once the scan ends.
  gtk_label_set_text(GTK_LABEL(w_.timer_label), zu_utils::get_format_gm_time("%H:%M:%S", 0).c_str());
  list_->clear();
  stats_->clear();
  scan_start_ = 0;
  std::unique_ptr<progress_dialog_t> dialog;
  if (rows.size() > rows_without_dialog)
    dialog.reset(new progress_dialog_t(
        gettext("Hold on, please, scanning results are being added\nto the list on the Results page.")));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Cancel only closes the progress window: the rows are no longer on this page, so
    // every one of them still goes to the Results page.
    if (dialog && dialog->canceled()) dialog.reset();
    if (dialog) dialog->set_progress(static_cast<double>(i) / rows.size());
    file_result_t& row = rows[i];
    // A row whose action is "error" or "contains an error" keeps it; every other waiting row goes
    // to the Results page as "ignored".
    if (row.action != "error" && row.action != "contains an error") row.action = "ignored";
    guarded("sc_results::new_scanning", [&] { peers_->results_add_new(row, false); });
  }
  dialog.reset();
  peers_->show_modes_panel(true);
}

// Writes the "Scanning stopped" summary before the peers restart the scanner.
void sc_results_t::impl::on_stop(GtkButton*, gpointer data) {
  impl* me = static_cast<impl*>(data);
  guarded("sc_results::stop", [me] {
    me->update_results_status_and_image(gettext("Scanning stopped"));
    me->peers_->restart();
  });
}

// Pauses through the peers, stops the animation and swaps Pause for Continue; on_continue undoes
// each step.
void sc_results_t::impl::on_pause(GtkButton*, gpointer data) {
  impl* me = static_cast<impl*>(data);
  guarded("sc_results::pause", [me] {
    me->peers_->pause();
    me->animation_.stop();
    me->set_scanning_label(gettext("Paused"));
    me->show_pause(false);
  });
}

void sc_results_t::impl::on_continue(GtkButton*, gpointer data) {
  impl* me = static_cast<impl*>(data);
  guarded("sc_results::continue", [me] {
    me->peers_->cont();
    me->animation_.start();
    me->set_scanning_label(gettext("Scanning"));
    me->show_pause(true);
  });
}

void sc_results_t::impl::on_neutralize(GtkButton*, gpointer data) {
  guarded("sc_results::neutralize", [data] { static_cast<impl*>(data)->neutralize(); });
}

// Pops up the neutralize choice menu without a position function, at the time of the current
// event.
void sc_results_t::impl::on_neutralize_menu(GtkButton*, gpointer data) {
  impl* me = static_cast<impl*>(data);
  gtk_menu_popup(GTK_MENU(me->w_.neutralize_menu), nullptr, nullptr, nullptr, nullptr, 0, gtk_get_current_event_time());
}

void sc_results_t::impl::on_menuitem(GtkMenuItem*, gpointer data) {
  guarded("sc_results::menuitem", [data] { static_cast<impl*>(data)->menuitem_activated(); });
}

// The result message is not shown now; zu_sync_t is given a deadline five seconds past the current
// time, and the weak pointer makes the delayed call do nothing if the page has been destroyed by
// then.
void sc_results_t::impl::on_popup_cure(GtkMenuItem*, gpointer data) {
  impl* me = static_cast<impl*>(data);
  guarded("sc_results::cure", [me] {
    me->apply_to_selected(&sc_results_peers_if::cure);
    // Cures finish later, in a run of their own.
    boost::weak_ptr<impl> weak = me->self;
    zu_sync_t(
        [weak] {
          if (boost::shared_ptr<impl> page = weak.lock()) page->show_result_message();
        },
        std::time(nullptr) + 5);
  });
}

// Quarantine and delete report their result right after the actions run.
void sc_results_t::impl::on_popup_quarantine(GtkMenuItem*, gpointer data) {
  impl* me = static_cast<impl*>(data);
  guarded("sc_results::quarantine", [me] {
    me->apply_to_selected(&sc_results_peers_if::move);
    me->show_result_message();
  });
}

void sc_results_t::impl::on_popup_delete(GtkMenuItem*, gpointer data) {
  impl* me = static_cast<impl*>(data);
  guarded("sc_results::delete", [me] {
    me->apply_to_selected(&sc_results_peers_if::remove);
    me->show_result_message();
  });
}

// The button stays insensitive while new_scanning runs. If new_scanning_active_ is already on,
// switcher_t throws switcher_except_t, which is logged and ignored; the button is enabled again in
// both cases.
void sc_results_t::impl::on_new_scanning(GtkButton* button, gpointer data) {
  impl* me = static_cast<impl*>(data);
  gtk_widget_set_sensitive(GTK_WIDGET(button), FALSE);
  try {
    switcher_t guard(me->new_scanning_active_, me->new_scanning_active_);
    guarded("sc_results::new_scanning", level_verbose, [me] { me->new_scanning(); });
  } catch (const switcher_except_t&) {
    log_at(level_verbose, "button already clicked");
  }
  gtk_widget_set_sensitive(GTK_WIDGET(button), TRUE);
}

sc_results_t::sc_results_t(const glade_xml_t* form, boost::shared_ptr<sc_results_peers_if> peers,
                           const std::string& list_file, const std::string& stats_file)
    : impl_(new impl(form, std::move(peers), list_file, stats_file)) {
  // self can be set only here, once impl_ owns the object; until then on_popup_cure's delayed call
  // would find an empty pointer.
  impl_->self = impl_;
}

void sc_results_t::set_status(const std::string& text) { impl_->set_status(text); }
void sc_results_t::set_sensitive(bool sensitive) { impl_->set_sensitive(sensitive); }
void sc_results_t::set_progress(double fraction) { impl_->set_progress(fraction); }
void sc_results_t::add(const file_result_t& result, const std::vector<report::entry_t>& entries) {
  impl_->add(result, entries);
}
// Parses the result's own report into entries and then takes the same path as the two-argument
// add.
void sc_results_t::add(const file_result_t& result) {
  std::vector<report::entry_t> entries;
  report::parse_report(entries, result.report);
  impl_->add(result, entries);
}
void sc_results_t::scanner_finished() { impl_->scanner_finished(); }
void sc_results_t::scanner_terminated() { impl_->scanner_terminated(); }
int sc_results_t::number_of_notifies() const { return impl_->number_of_notifies(); }
// Has the stats write their file at once.
void sc_results_t::save_now() { impl_->save_now(); }

}  // namespace zu
