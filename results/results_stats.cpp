#include "results/results_stats.h"

#include "common/agent_app_id.h"
#include "common/glade_xml.h"
#include "common/gsignals_holder.h"
#include "common/guarded.h"
#include "common/restored.h"
#include "common/save_soon.h"
#include "common/stats_stripe.h"
#include "common/zu_gtk_wrappers.h"
#include "common/zu_log.h"
#include "common/zu_timeout.h"
#include "report_parser/report_stats.h"
#include "results/global_stat.h"
#include "results/results_counting.h"
#include "results/results_figures.h"
#include "results/results_peers.h"

#include <boost/signals2/connection.hpp>
#include <gtk/gtk.h>
#include <libintl.h>

#include <memory>
#include <vector>

namespace zu {

namespace {

// Label, stripe and stripe colour of each figure, in the order of results_figures_t.
struct figure_widgets_t {
  const char* label;
  const char* stripe;
  const char* colour;
};
const figure_widgets_t figure_widgets[results_figures_t::figure_count] = {
    {"scanned_scanner_label", "scanned_scanner_stripe", "grey_light"},
    {"scanned_guard_label", "scanned_guard_stripe", "grey"},
    {"scanned_total_label", "scanned_total_stripe", "grey"},
    {"infected_label", "infected_stripe", "turquoise_light"},
    {"malicious_label", "malicious_stripe", "turquoise"},
    {"suspicious_label", "suspicious_stripe", "turquoise"},
    {"threats_label", "threats_stripe", "violet_light"},
    {"cured_label", "cured_stripe", "violet"},
};

// The form's window holds this one child, which the main window embeds.
const char* const page_widget = "results_box";

unsigned const refresh_period_ms = 10000;
unsigned long const report_period_ms = 600000;

}  // namespace

class results_stats_t::impl {
public:
  impl(const glade_xml_t* form, const std::string& path, boost::shared_ptr<results_peers_if> peers);
  ~impl();
  impl(const impl&) = delete;
  impl& operator=(const impl&) = delete;

  void add(const report::entry_info_t& info, bool with_threat);
  // Labels and, on every tenth call or when forced, stripes, with the monitor's count as
  // last read. The file is written at once when forced, else within a second.
  void update_view(bool force);
  void save_now() { saver_.flush(); }
  void clear();
  void set_scanner_scanned(unsigned count);
  void save_scanner_scanned();
  void report_global_stats();

private:
  unsigned scanner_figure() const { return scanner_total_ + running_; }
  void set_scanned_labels();
  // Sends what of `totals` the agent has not had; an exception leaves it unsent.
  void send_growth(unsent_stat_t& unsent, const global_stat_t& totals, const zu_agent::agent_app_id_t& app,
                   const char* name);
  // Asks the monitor for its count; false when it does not run. A blocking request:
  // made on the refresh timer, when the page is shown and on Clear, never per result.
  bool read_monitor_count();
  void save();

  static void on_show(GtkWidget*, gpointer data);
  static gboolean on_refresh_tick(gpointer data);

  const glade_xml_t* form_;
  std::string path_;
  boost::shared_ptr<results_peers_if> peers_;
  report::report_stats_t stats_;
  std::unique_ptr<restored_t<report::report_stats_t>> file_;
  GtkWidget* labels_[results_figures_t::figure_count];
  std::vector<stats_stripe_t> stripes_;
  GtkWidget* main_widget_ = nullptr;
  unsigned refresh_ = 0;
  unsigned running_ = 0;
  unsigned scanner_total_ = 0;
  unsigned guard_scanned_ = 0;
  unsent_stat_t unsent_guard_;
  unsent_stat_t unsent_scanner_;
  guint refresh_source_ = 0;
  // Results may arrive far faster than a disk takes a synced file.
  save_soon_t saver_{[this] { save(); }};
  zu_timeout_t report_timer_;
  boost::signals2::scoped_connection report_connection_;
  gsignals_holder_t signals_;
};

results_stats_t::impl::impl(const glade_xml_t* form, const std::string& path, boost::shared_ptr<results_peers_if> peers)
    : form_(form), path_(path), peers_(std::move(peers)) {
  file_.reset(new restored_t<report::report_stats_t>(&stats_, path, false));
  for (int f = 0; f < results_figures_t::figure_count; ++f) {
    const figure_widgets_t& w = figure_widgets[f];
    labels_[f] = form_->get(w.label);
    stripes_.push_back(stats_stripe_t::of_colour(form_->get(w.stripe), w.colour));
  }
  gtk_widget_hide(form_->get("alignment14"));
  gtk_widget_hide(form_->get("label1"));

  try {
    file_->load();
    scanner_total_ = stored_scanner_total(stats_);
  } catch (const std::exception& e) {
    // The field the reader failed on holds whatever the stream left in it (a number
    // too large reads as the largest one): a damaged file starts from zero.
    stats_ = report::report_stats_t();
    scanner_total_ = 0;
    log_at(level_alert, "invalid " + path_ + ":" + e.what());
  }
  read_monitor_count();
  update_view(true);

  // The page's top widget: what the main window shows and hides for this component.
  // Found by its name: by the time the page is built the main window has moved it out
  // of the form's own window, which is left empty.
  main_widget_ = form_->get(page_widget);
  signals_.connect(main_widget_, "show", &impl::on_show, this);
  refresh_source_ = g_timeout_add(refresh_period_ms, &impl::on_refresh_tick, this);
  report_connection_ = report_timer_.timeout_signal.connect(
      [this] { guarded("results stats/report", [this] { report_global_stats(); }); });
  report_timer_.start(report_period_ms, zu_timeout_t::periodic);
}

results_stats_t::impl::~impl() {
  report_timer_.stop();
  if (refresh_source_ != 0) g_source_remove(refresh_source_);
  save_now();
}

void results_stats_t::impl::on_show(GtkWidget*, gpointer data) {
  impl* self = static_cast<impl*>(data);
  guarded("results stats/show", [self] {
    self->read_monitor_count();
    self->update_view(true);
  });
}

gboolean results_stats_t::impl::on_refresh_tick(gpointer data) {
  impl* self = static_cast<impl*>(data);
  guarded("results stats/refresh", [self] {
    if (!zu_gtk_widget_get_visibility(self->main_widget_)) return;
    unsigned const shown = self->guard_scanned_;
    // A monitor that stopped takes its count off the figures.
    if (self->read_monitor_count() || self->guard_scanned_ != shown) self->update_view(true);
  });
  return TRUE;
}

void results_stats_t::impl::save() {
  guarded(("cannot save " + path_).c_str(), [this] { file_->save(); });
}

void results_stats_t::impl::add(const report::entry_info_t& info, bool with_threat) {
  for (const report::entry_info_t& counted : results_counted_infos(info, with_threat)) stats_.add(counted);
}

bool results_stats_t::impl::read_monitor_count() {
  guard_scanned_ = 0;
  try {
    if (peers_->monitor_status() != guard_api_t::status_running) return false;
    guard_scanned_ = peers_->monitor_statistics().scanned;
    return true;
  } catch (const std::exception& e) {
    // A monitor that does not answer has scanned nothing we can show.
    log_at(level_alert, e.what());
    return false;
  }
}

void results_stats_t::impl::update_view(bool force) {
  results_figures_t const figures(scanner_figure(), guard_scanned_, stats_);
  for (int f = 0; f < results_figures_t::figure_count; ++f)
    gtk_label_set_text(GTK_LABEL(labels_[f]), std::to_string(figures.values[f]).c_str());

  store_scanner_total(stats_, figures.values[results_figures_t::scanner]);
  if (force)
    saver_.now();
  else
    saver_.soon();

  ++refresh_;
  if (!force && refresh_ <= 9) return;
  refresh_ = 0;
  for (int f = 0; f < results_figures_t::figure_count; ++f) stripes_[f].set_max_size(figures.stripes[f].max_size);
  for (int f = 0; f < results_figures_t::figure_count; ++f) stripes_[f].set_lenght(figures.stripes[f].fraction);
}

void results_stats_t::impl::set_scanned_labels() {
  unsigned const scanner = scanner_figure();
  gtk_label_set_text(GTK_LABEL(labels_[results_figures_t::scanner]), std::to_string(scanner).c_str());
  gtk_label_set_text(GTK_LABEL(labels_[results_figures_t::guard]), std::to_string(guard_scanned_).c_str());
  gtk_label_set_text(GTK_LABEL(labels_[results_figures_t::total]), std::to_string(scanner + guard_scanned_).c_str());
}

void results_stats_t::impl::set_scanner_scanned(unsigned count) {
  running_ = count;
  set_scanned_labels();
}

void results_stats_t::impl::save_scanner_scanned() {
  scanner_total_ += running_;
  running_ = 0;
  // A scan that found nothing refreshes nothing else: its count must still outlive
  // the program.
  store_scanner_total(stats_, scanner_figure());
  saver_.soon();
}

void results_stats_t::impl::clear() {
  if (peers_->hq_mode()) {
    report_global_stats();
    unsent_guard_.clear();
    unsent_scanner_.clear();
  }
  stats_ = report::report_stats_t();
  scanner_total_ = 0;
  running_ = 0;
  guarded("results stats/clear", [this] {
    if (peers_->monitor_status() == guard_api_t::status_running) peers_->clear_monitor_stats();
  });
  read_monitor_count();
  update_view(true);
}

void results_stats_t::impl::send_growth(unsent_stat_t& unsent, const global_stat_t& totals,
                                        const zu_agent::agent_app_id_t& app, const char* name) {
  global_stat_t const growth = unsent.of(totals);
  if (!growth.all_zero()) {
    peers_->send_global_stat(app, growth);
    log_at(level_debug, growth.log_text(name));
  }
  unsent.sent(growth);
}

void results_stats_t::impl::report_global_stats() {
  if (!peers_->hq_mode()) {
    log_at(level_debug, gettext("is not HQ mode, ignoring"));
    return;
  }
  guarded("results stats/report", [this] {
    if (peers_->monitor_status() == guard_api_t::status_running) {
      guard_api_t::statistics_t const monitor = peers_->monitor_statistics();
      global_stat_t record;
      record[global_stat_t::cured] = monitor.cured;
      record[global_stat_t::errors] = monitor.skipped;
      record[global_stat_t::scanned] = monitor.scanned;
      record[global_stat_t::infected] = monitor.viruses;
      record[global_stat_t::malicious] = monitor.malicious;
      record[global_stat_t::suspicious] = monitor.suspicious;
      record[global_stat_t::moved] = monitor.moved;
      record[global_stat_t::deleted] = monitor.deleted;
      send_growth(unsent_guard_, record, zu_agent::marlix_app_id(), "guard");
    }
  });
  guarded("results stats/report", [this] {
    send_growth(unsent_scanner_, global_stat_t::from_scanner(stats_, scanner_figure()), zu_agent::scanner_app_id(),
                "scanner");
  });
}

results_stats_t::results_stats_t(const glade_xml_t* form, const std::string& path,
                                 boost::shared_ptr<results_peers_if> peers)
    : impl_(new impl(form, path, std::move(peers))) {}

void results_stats_t::add(const report::entry_info_t& info, bool with_threat) { impl_->add(info, with_threat); }
void results_stats_t::update_view() { impl_->update_view(false); }
void results_stats_t::save_now() { impl_->save_now(); }
void results_stats_t::clear() { impl_->clear(); }
void results_stats_t::set_scanner_scanned(unsigned count) { impl_->set_scanner_scanned(count); }
void results_stats_t::save_scanner_scanned() { impl_->save_scanner_scanned(); }
void results_stats_t::report_global_stats() { impl_->report_global_stats(); }

}  // namespace zu
