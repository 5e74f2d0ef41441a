#include "results/sc_results_stats.h"

#include "common/glade_xml.h"
#include "common/guarded.h"
#include "common/restored.h"
#include "common/save_soon.h"
#include "common/stats_stripe.h"
#include "common/zu_log.h"
#include "report_parser/report_stats.h"
#include "results/sc_results_model.h"

#include <gtk/gtk.h>

#include <memory>
#include <vector>

namespace zu {

namespace {

// In the order of sc_stripe_t.
struct row_widgets_t {
  const char* label;
  const char* stripe;
  const char* colour;
};
const row_widgets_t rows[sc_stripe_count] = {
    {"scanned_label", "scanned_stripe", "grey_light"},        {"skipped_label", "skipped_stripe", "grey"},
    {"threats_label", "threats_stripe", "violet_light"},      {"cured_label", "cured_stripe", "violet"},
    {"infected_label", "infected_stripe", "turquoise_light"}, {"malicious_label", "malicious_stripe", "turquoise"},
    {"suspicious_label", "suspicious_stripe", "turquoise"},
};

}  // namespace

class sc_results_stats_t::impl {
public:
  impl(const glade_xml_t* form, const std::string& path);
  impl(const impl&) = delete;
  impl& operator=(const impl&) = delete;

  void update_view(bool force);
  void save();

  const glade_xml_t* form_;
  report::report_stats_t stats_;
  std::unique_ptr<restored_t<report::report_stats_t>> file_;
  GtkWidget* labels_[sc_stripe_count];
  std::vector<stats_stripe_t> stripes_;
  unsigned refresh_ = 0;
  std::string path_;
  // A scan reports far faster than a disk takes a synced file: while results arrive the
  // file is rewritten once a second at most, and at once on a forced refresh. The last
  // member, it is destroyed first and runs a save still waiting while the file is alive.
  save_soon_t saver_{[this] { save(); }};
};

void sc_results_stats_t::impl::save() {
  guarded(("cannot save " + path_).c_str(), [this] { file_->save(); });
}

sc_results_stats_t::impl::impl(const glade_xml_t* form, const std::string& path) : form_(form), path_(path) {
  file_.reset(new restored_t<report::report_stats_t>(&stats_, path, false));
  for (int r = 0; r < sc_stripe_count; ++r) {
    labels_[r] = form_->get(rows[r].label);
    stripes_.push_back(stats_stripe_t::of_colour(form_->get(rows[r].stripe), rows[r].colour));
  }
  try {
    file_->load();
  } catch (const std::exception& e) {
    // The field the reader failed on holds whatever the stream left in it (a number
    // too large reads as the largest one): a damaged file starts from zero.
    stats_ = report::report_stats_t();
    log_at(level_alert, "invalid " + path_ + ":" + e.what());
  }
  update_view(true);
}

void sc_results_stats_t::impl::update_view(bool force) {
  std::vector<unsigned> const values = sc_figures(stats_);
  for (int r = 0; r < sc_stripe_count; ++r)
    gtk_label_set_text(GTK_LABEL(labels_[r]), std::to_string(values[r]).c_str());
  if (force)
    saver_.now();
  else
    saver_.soon();
  ++refresh_;
  if (!force && refresh_ < 10) return;
  refresh_ = 0;
  std::vector<stripe_layout_t> const layout = sc_stripes(stats_);
  for (int r = 0; r < sc_stripe_count; ++r) stripes_[r].set_max_size(layout[r].max_size);
  for (int r = 0; r < sc_stripe_count; ++r) stripes_[r].set_lenght(layout[r].fraction);
}

sc_results_stats_t::sc_results_stats_t(const glade_xml_t* form, const std::string& path)
    : impl_(new impl(form, path)) {}

void sc_results_stats_t::add(const report::entry_info_t& info) { impl_->stats_.add(info); }
void sc_results_stats_t::update_view() { impl_->update_view(false); }
void sc_results_stats_t::save_now() { impl_->saver_.flush(); }

void sc_results_stats_t::clear() {
  impl_->stats_ = report::report_stats_t();
  impl_->update_view(true);
}

unsigned sc_results_stats_t::scanner_scanned() const { return impl_->stats_.total(); }

bool sc_results_stats_t::threats_found() const {
  return impl_->stats_.infected() != 0 || impl_->stats_.malicious() != 0 || impl_->stats_.suspicious() != 0;
}

}  // namespace zu
