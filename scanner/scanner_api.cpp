/*
 * Runs on-demand scans through a private impl that builds, on first need, an output parser and a
 * console scanner child whose output goes straight into that parser. The parser hands each file's
 * result to file_result_handler and its batch end to set_scanning_finished, which finishes at once
 * or polls the GLib main loop until the progress count is done. The child's exit reaches
 * children_exited_handler and its error text becomes exit_status. The flags active, terminated and
 * scan_failed decide whether an end is told as finished or as terminated. Each public operation
 * runs its impl call inside guarded.
 */
#include "scanner/scanner_api.h"

#include "common/guarded.h"
#include "common/rights.h"
#include "common/zu_conf.h"
#include "common/zu_error.h"
#include "common/zu_log.h"
#include "common/zu_translate.h"
#include "common/zu_utils.h"
#include "common/zu_values.h"
#include "report_parser/entry_type.h"
#include "results/file_result.h"
#include "scanner/consecutive_buffer_parser.h"
#include "scanner/console_scanner.h"
#include "scanner/progress.h"
#include "scanner/scanner_pages.h"
#include "scanner/zu_timer.h"

#include <boost/format.hpp>
#include <boost/signals2/connection.hpp>
#include <glib.h>
#include <libintl.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace zu {

// Holds the state every public operation shares; one instance lives for the whole front-end and
// keeps the child across scans.
class scanner_api_t::impl {
public:
  impl(zu_conf_t& conf, boost::shared_ptr<scanner_pages_if> pages) : conf(conf), pages(std::move(pages)) {}
  ~impl() {
    // A pending poll holds a raw pointer to this impl and must be removed before the impl is
    // freed.
    cancel_finish();
    // The child's exit and output must find nothing of a front-end that is gone.
    scanner_.reset();
    parser_.reset();
  }

  console_scanner_t& scanner();
  console_scanner_t::settings_t get_new_settings() const;
  void update_settings();
  void scan(const std::vector<std::string>& paths, bool automatic_scan);
  void add_to_current_scan(const std::vector<std::string>& paths);
  void file_result_handler(const file_result_t& result, const std::vector<report::entry_t>& entries);
  // The batch ended; the scan ends once the count's walk is done too.
  void set_scanning_finished();
  void finish_scan();
  void cancel_finish() {
    if (finish_source != 0) g_source_remove(finish_source);
    finish_source = 0;
  }
  static gboolean finish_when_counted(gpointer data);
  void children_exited_handler();
  void cont() {
    timer.start();
    scanner().cont();
    status = status_running;
  }
  void terminate() {
    cancel_finish();
    // A stopped child keeps a termination pending until it continues; the panel ends
    // right after this, so the child continues first instead of staying behind stopped.
    if (status == status_paused) cont();
    timer.stop();
    progress.stop();
    terminated = true;
    if (status == status_running) scanner().terminate();
  }
  void restart() {
    cancel_finish();
    timer.stop();
    progress.stop();
    scanner().cont();
    terminated = true;
    scanner().restart();
    status = status_running;
  }

  zu_conf_t& conf;
  boost::shared_ptr<scanner_pages_if> pages;
  // Starts as not initialized and changes only through cont, pause and restart, so scan and
  // add_to_current_scan leave it unchanged.
  int status = status_not_initialized;
  bool automatic = false;
  progress_t progress;
  bool active = false;
  zu_timer_t timer;
  // Set by terminate and restart and cleared by scan; while set, a batch end writes no finished
  // notice.
  bool terminated = false;
  std::string exit_status;
  // The child of the running scan failed: its end is told as a stopped scan, not as a
  // finished one that found nothing.
  bool scan_failed = false;
  // The end of a scan whose batch is done while the count still walks.
  guint finish_source = 0;
  boost::signals2::scoped_connection conf_connection;

private:
  // The parser outlives the scanner, whose output function refers to it.
  std::unique_ptr<consecutive_buffer_parser_t> parser_;
  std::unique_ptr<console_scanner_t> scanner_;
};

// The parser is built first because the scanner's output function keeps a raw pointer to it; both
// reach the members only after both constructors succeed.
console_scanner_t& scanner_api_t::impl::scanner() {
  if (!scanner_) {
    // A failed start leaves nothing built; the next call tries again.
    std::unique_ptr<consecutive_buffer_parser_t> parser(new consecutive_buffer_parser_t(
        [this](const file_result_t& r, const std::vector<report::entry_t>& e) { file_result_handler(r, e); },
        [this] { return active; }, *pages));
    parser->finished_signal.connect([this] { set_scanning_finished(); });
    consecutive_buffer_parser_t* output = parser.get();
    std::unique_ptr<console_scanner_t> child(
        new console_scanner_t([output](const std::string& chunk) { (*output)(chunk); }, get_new_settings(), *pages));
    child->finished_signal.connect([this] { children_exited_handler(); });
    child->error_signal.connect([this](const std::string& text) {
      exit_status = text;
      // An error between scans keeps its text but marks no scan as failed; scan also clears the
      // flag on entry.
      if (active) scan_failed = true;
    });
    parser_ = std::move(parser);
    scanner_ = std::move(child);
  }
  // Outside a scan every call pushes the current settings; inside one the running child is left as
  // it is.
  if (!active) scanner_->set_settings(get_new_settings());
  return *scanner_;
}

// Each category whose action is exactly "Ignore" turns on its ignore flag. The agent address is
// sent only in hq mode. The program's own directory is appended once: {"/tmp"} becomes {"/tmp",
// own}, while a list that already holds own stays unchanged.
console_scanner_t::settings_t scanner_api_t::impl::get_new_settings() const {
  console_scanner_t::settings_t s = console_scanner_t::default_settings();
  s.program = conf.scanner;
  s.agent_address = pages->hq_mode() ? conf.agent_address : std::string();
  s.check_archives = conf.scanner_check_archives;
  s.ignore_adware = conf.scanner_action_adware == "Ignore";
  s.ignore_dialers = conf.scanner_action_dialers == "Ignore";
  s.ignore_jokes = conf.scanner_action_jokes == "Ignore";
  s.ignore_hacktools = conf.scanner_action_hacktools == "Ignore";
  s.ignore_riskware = conf.scanner_action_riskware == "Ignore";
  s.excluded_paths = conf.scanner_excluded_paths;
  std::string const own = values::ravlo_dir();
  if (std::find(s.excluded_paths.begin(), s.excluded_paths.end(), own) == s.excluded_paths.end())
    s.excluded_paths.push_back(own);
  return s;
}

void scanner_api_t::impl::update_settings() {
  // Skipped while status is not initialized and during a scan; finish_scan and
  // children_exited_handler call it again once active is false.
  if (status == status_not_initialized || active) return;
  scanner().set_settings(get_new_settings());
}

void scanner_api_t::impl::scan(const std::vector<std::string>& paths, bool automatic_scan) {
  if (!conf.get_rights().get(zu_rights::rights_run_scan)) {
    pages->journal_write("Scanner", notify::errors, gettext("You are not allowed to start Scanner."));
    return;
  }
  automatic = automatic_scan;
  if (paths.empty()) return;
  // The scan before this one ends first, with what its walk has found.
  if (finish_source != 0) {
    cancel_finish();
    finish_scan();
  }
  pages->set_sensitive(true);
  // The previous count stops before the new paths are counted.
  progress.stop();
  progress.append_pathes(paths.begin(), paths.end());
  pages->journal_write("Scanner", notify::info, gettext("Scanning started"));
  active = true;
  exit_status.clear();
  scan_failed = false;
  timer.reset();
  timer.start();
  terminated = false;
  pages->show_modes_panel(false);
  // Called after active is set, so starting a batch pushes no settings that could restart the
  // child.
  console_scanner_t& child = scanner();
  // Each path goes out on its own line, and end closes the batch.
  for (const std::string& path : paths) child.scan(path);
  child.end();
}

void scanner_api_t::impl::add_to_current_scan(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  // Without a running scan the paths start a manual one; otherwise they follow as a second batch.
  if (!active) {
    scan(paths, false);
    return;
  }
  console_scanner_t& child = scanner();
  for (const std::string& path : paths) child.scan(path);
  child.end();
}

void scanner_api_t::impl::file_result_handler(const file_result_t& original,
                                              const std::vector<report::entry_t>& entries) {
  file_result_t result = original;
  // Each result takes one object off the progress count.
  progress.subtract(1.0);
  if (result.infected) {
    std::string names;
    for (const report::entry_t& entry : entries) {
      // A threat the scanner acted on is named too: its entry is the action's.
      if (!report::names_threat(entry.info) || entry.rest.empty()) continue;
      // A name that already appears anywhere in the list is skipped: entries V, V and W give "V,
      // W".
      if (names.find(entry.rest) != std::string::npos) continue;
      if (!names.empty()) names += ", ";
      names += entry.rest;
    }
    std::string const kind = result.virus_type.empty() ? gettext("unknown threat") : tr()->tr(result.virus_type);
    std::string const text =
        (boost::format(gettext("threat has been found %s - %s")) % result.path % kind).str() + " " + names;
    pages->journal_write("Scanner", notify::threats_detected, text);
    pages->play_sound(notify::threats_detected);
  }
  pages->add_result(result, entries);
  pages->set_progress(progress.progress());
  // The Results page gets only infected results with no action yet; an automatic scan applies the
  // configured action to every infected result.
  if (result.infected && result.action.empty()) pages->add_new_result(result);
  if (result.infected && automatic) pages->apply_action(result);
}

void scanner_api_t::impl::set_scanning_finished() {
  // The walk that counts the scan's objects is also what finds the folders that cannot be
  // read, which the scanner passes over in silence. It costs less than the scan, so it is
  // nearly always done by now; when not, the end waits for it on the main loop.
  if (progress.counting() && !terminated && !scan_failed) {
    // Only one poll at a time: it checks every 20 ms and the return leaves the end to
    // finish_when_counted.
    if (finish_source == 0) finish_source = g_timeout_add(20, &impl::finish_when_counted, this);
    return;
  }
  cancel_finish();
  finish_scan();
}

gboolean scanner_api_t::impl::finish_when_counted(gpointer data) {
  impl* me = static_cast<impl*>(data);
  // Returning TRUE keeps the poll running until the count stops.
  if (me->progress.counting()) return TRUE;
  // Cleared before finishing because returning FALSE removes the source, so a later cancel_finish
  // must not remove it again.
  me->finish_source = 0;
  guarded("scanner_api::finish", [me] { me->finish_scan(); });
  return FALSE;
}

void scanner_api_t::impl::finish_scan() {
  timer.stop();
  // The unreadable folders are read before the count is stopped.
  std::vector<std::string> const unreadable = progress.unreadable();
  progress.stop();
  pages->save_scanner_scanned();
  // A terminated or failed scan writes neither the folders nor the finished notice;
  // children_exited_handler tells that end.
  if (!terminated && !scan_failed) {
    for (const std::string& folder : unreadable)
      pages->journal_write(
          "Scanner", notify::errors,
          zu_utils::format(gettext("this folder could not be read and was not scanned: %s"), folder.c_str()));
    // What could not be read proves nothing clean: the summary must not say so.
    if (!unreadable.empty() && exit_status.empty())
      exit_status = gettext("Some folders could not be read: see the Journal.");
    log_at(level_info, "scanning finished");
    pages->scanner_finished();
  }
  active = false;
  // Settings stored during the scan reach the child now that active is false.
  update_settings();
}

void scanner_api_t::impl::children_exited_handler() {
  cancel_finish();
  // Sets status to running and resumes a child that was paused.
  cont();
  timer.stop();
  progress.stop();
  pages->save_scanner_scanned();
  pages->set_progress(0.0);
  pages->scanner_terminated();
  pages->set_sensitive(false);
  // An exit during a scan, after a terminate request or after a failure is journaled as
  // terminated; a child that exits while idle is only logged at verbose level.
  if (active || terminated || scan_failed) {
    log_at(level_info, "Scanner exited");
    pages->journal_write("Scanner", notify::scanning_finished, gettext("Scanning terminated"));
  } else {
    log_at(level_verbose, "Scanner exited");
  }
  active = false;
  scan_failed = false;
  update_settings();
  progress.stop();
}

scanner_api_t::scanner_api_t(zu_conf_t& conf, boost::shared_ptr<scanner_pages_if> pages)
    : api_t("Scanner"), impl_(new impl(conf, std::move(pages))) {
  impl* me = impl_.get();
  // The connection lives in the impl, so it is dropped together with the impl whose pointer the
  // lambda holds.
  impl_->conf_connection =
      conf.stored_signal.connect([me] { guarded("scanner_api::update_settings", [me] { me->update_settings(); }); });
}

scanner_api_t::~scanner_api_t() = default;

void scanner_api_t::scan(const std::vector<std::string>& paths, bool automatic, bool) {
  // The root flag is ignored.
  guarded("scanner_api::scan", [&] { impl_->scan(paths, automatic); });
}

void scanner_api_t::add_to_current_scan(const std::vector<std::string>& paths) {
  guarded("scanner_api::add_to_current_scan", [&] { impl_->add_to_current_scan(paths); });
}

void scanner_api_t::update_settings() {
  guarded("scanner_api::update_settings", [&] { impl_->update_settings(); });
}

void scanner_api_t::pause() {
  guarded("scanner_api::pause", [&] {
    // The timer stops before the child is paused, so paused time is not counted.
    impl_->timer.stop();
    impl_->scanner().pause();
    impl_->status = status_paused;
  });
}

void scanner_api_t::cont() {
  guarded("scanner_api::cont", [&] { impl_->cont(); });
}

void scanner_api_t::terminate() {
  guarded("scanner_api::terminate", [&] { impl_->terminate(); });
}

void scanner_api_t::restart() {
  guarded("scanner_api::restart", [&] { impl_->restart(); });
}

int scanner_api_t::get_status() { return impl_->status; }

std::string scanner_api_t::get_status_str() {
  // Each known status text begins with a space, while the fallback does not.
  switch (impl_->status) {
    case status_not_initialized: return gettext(" not initialized");
    case status_running: return gettext(" running");
    case status_stopped: return gettext(" stopped");
    case status_paused: return gettext(" is paused");
    default: return gettext("invalid status");
  }
}

bool scanner_api_t::scan_active() { return impl_->active; }

std::string scanner_api_t::get_exit_status() const { return impl_->exit_status; }

int scanner_api_t::get_time() const { return impl_->timer.get(); }

double scanner_api_t::get_progress() {
  double fraction = 0.0;
  // Stays 0.0 when reading the count throws.
  guarded("scanner_api::get_progress", [&] { fraction = impl_->progress.progress(); });
  return fraction;
}

int scanner_api_t::get_pid() {
  int pid = -1;
  // Asking for the pid builds the child if none exists yet; -1 remains when building it throws.
  guarded("scanner_api::get_pid", [&] { pid = impl_->scanner().get_pid(); });
  return pid;
}

}  // namespace zu
