/*
 * Builds the Results page from its form: a tree view over the list file, a statistics block over
 * the statistics file, and the Clear button. Each new result is stored in the list, and its report
 * is parsed into entries. Each entry is relabelled with the result's action and counted when the
 * counting rules allow. In HQ mode the entries also become agent records. Clear empties the list's
 * actions, the statistics and the pending threats together. The public class forwards each call to
 * impl.
 */
#include "results/results.h"

#include "common/agent_app_id.h"
#include "common/do_main_iteraction.h"
#include "common/glade_xml.h"
#include "common/gsignals_holder.h"
#include "common/guarded.h"
#include "common/zu_log.h"
#include "common/zu_utils.h"
#include "common/zu_values.h"
#include "report_parser/report_parser.h"
#include "results/file_result.h"
#include "results/results_counting.h"
#include "results/results_peers.h"
#include "results/results_stats.h"
#include "results/results_treeview.h"
#include "zulan/agent_stat.h"

#include <gtk/gtk.h>
#include <libintl.h>

#include <memory>
#include <vector>

namespace zu {

class results_t::impl {
public:
  impl(const glade_xml_t* form, const std::string& list_file, const std::string& stats_file,
       boost::shared_ptr<results_peers_if> peers);
  impl(const impl&) = delete;
  impl& operator=(const impl&) = delete;

  void add_new(const file_result_t& result, bool select);
  int number_of_notifies() const { return list_->number_of_notifies(); }
  results_stats_t& stats() { return *stats_; }

private:
  static void on_clear(GtkButton*, gpointer data);
  void clear();
  void send_agent_records(const std::vector<report::entry_t>& entries, bool from_file_monitor);

  const glade_xml_t* form_;
  boost::shared_ptr<results_peers_if> peers_;
  std::unique_ptr<results_treeview_t> list_;
  std::unique_ptr<results_stats_t> stats_;
  // Threats seen without an action, waiting for the action on the same path that
  // makes them an agent record; only Clear empties them.
  std::vector<report::entry_t> pending_threats_;
  // Declared last, so it is destroyed before the other members.
  gsignals_holder_t signals_;
};

results_t::impl::impl(const glade_xml_t* form, const std::string& list_file, const std::string& stats_file,
                      boost::shared_ptr<results_peers_if> peers)
    : form_(form), peers_(std::move(peers)) {
  list_.reset(new results_treeview_t(form_->get("results_treeview"), nullptr, list_file));
  // Uses peers_, not peers, because the parameter was already moved from in the initializer list.
  stats_.reset(new results_stats_t(form_, stats_file, peers_));
  log_at(level_verbose, "## construct results ##");
  // this is the callback data, and on_clear casts it back, so the impl must outlive the
  // connection.
  signals_.connect(form_->get("clear_button"), "clicked", &impl::on_clear, this);
}

void results_t::impl::add_new(const file_result_t& result, bool select) {
  // A copy, so the default action word can be filled in without changing the caller's record.
  file_result_t copy = result;
  if (copy.action.empty()) copy.action = "threat detected";
  bool const from_file_monitor = copy.event_src == file_result_t::event_src_guard;
  guarded("results/add", [&] { list_->add_new(copy, select); });

  std::vector<report::entry_t> entries;
  guarded("results/add: report", [&] { report::parse_report(entries, copy.report); });
  for (report::entry_t& entry : entries) {
    do_main_iteraction_t::instance().do_all();
    guarded("results/add", [&] {
      // with_threat is decided from the entry as parsed, before results_entry_info replaces its
      // action and type on the next line.
      bool const with_threat = from_file_monitor || report::threat_acted_on(entry.info);
      entry.info = results_entry_info(copy.action, entry.info);
      // results_counts sees the relabelled entry, so an entry that took an action from the word
      // can count even if it was not an action entry as parsed.
      if (results_counts(copy.action, entry.info)) stats_->add(entry.info, with_threat);
    });
  }
  // Agent records are built only in HQ mode; pending_threats_ carries threats without an action
  // across calls until a later result supplies one.
  if (peers_->hq_mode()) send_agent_records(entries, from_file_monitor);
  // The view is refreshed once per result, after all entries are counted.
  stats_->update_view();
}

void results_t::impl::send_agent_records(const std::vector<report::entry_t>& entries, bool from_file_monitor) {
  try {
    std::vector<ravlo::kelpd::ObjectInfoEx> const records = get_vir_info_list(entries, &pending_threats_);
    // Nothing is sent when no entry produced a record.
    if (records.empty()) return;
    // Daemon results go under the file-monitor application id; every other source, event_src_none
    // included, goes under the scanner's.
    peers_->send_stat(from_file_monitor ? zu_agent::marlix_app_id() : zu_agent::scanner_app_id(), records);
  } catch (const std::exception& e) {
    log_at(level_alert, zu_utils::format(gettext("cannot send %s statistics - %s"),
                                         from_file_monitor ? "Marlix" : "Scanner", e.what()));
  }
}

void results_t::impl::clear() {
  list_->clear_actions();
  stats_->clear();
  pending_threats_.clear();
}

void results_t::impl::on_clear(GtkButton*, gpointer data) {
  guarded("results/clear", [data] { static_cast<impl*>(data)->clear(); });
}

results_t::results_t(const glade_xml_t* form, boost::shared_ptr<results_peers_if> peers)
    : results_t(form, values::ravlo_dir() + "/.results", values::ravlo_dir() + "/.results_stats", std::move(peers)) {}

results_t::results_t(const glade_xml_t* form, const std::string& list_file, const std::string& stats_file,
                     boost::shared_ptr<results_peers_if> peers)
    : impl_(new impl(form, list_file, stats_file, std::move(peers))) {}

void results_t::add_new(const file_result_t& result, bool select) { impl_->add_new(result, select); }
int results_t::number_of_notifies() const { return impl_->number_of_notifies(); }
void results_t::set_scanner_scanned(unsigned count) { impl_->stats().set_scanner_scanned(count); }
void results_t::save_scanner_scanned() { impl_->stats().save_scanner_scanned(); }
void results_t::save_now() { impl_->stats().save_now(); }

}  // namespace zu
