/*
 * Fills the Quarantine page's statistics widgets from counts gathered one entry at a time. The
 * constructor looks each label, stripe and the progress bar up once in the interface and keeps the
 * pointers in impl. add only updates the counts, so nothing appears until update_view writes the
 * four numbers and redraws the stripes; clear does both at once. The size labels and the
 * used-space bar are set directly and do not depend on the counts.
 */
#include "quarantine/quarantine_stats.h"

#include "common/glade_xml.h"
#include "common/stats_stripe.h"
#include "common/zu_utils.h"
#include "report_parser/report_stats.h"

#include <gtk/gtk.h>
#include <libintl.h>

#include <algorithm>
#include <string>

namespace zu {
namespace {

// Wraps the named widget as a stripe of the given colour; the shared_ptr keeps it alive as long as
// impl.
boost::shared_ptr<stats_stripe_t> stripe(const glade_xml_t* xml, const char* name, const std::string& colour) {
  return boost::shared_ptr<stats_stripe_t>(new stats_stripe_t(stats_stripe_t::of_colour(xml->get(name), colour)));
}

void set_number(GtkWidget* label, unsigned value) {
  gtk_label_set_text(GTK_LABEL(label), std::to_string(value).c_str());
}

// The stripe of count a against count b: full when a is not below b, the longer of
// the two spanning at most 200 pixels.
void draw(stats_stripe_t& stripe, unsigned a, unsigned b) {
  // Example: a 3 and b 1 gives a maximum size of 3 drawn full; a 1 and b 3 gives size 3 at a
  // third; counts of 500 cap the size at 200.
  stripe.set_max_size(std::min(std::max(a, b), 200u));
  stripe.set_lenght(a < b ? static_cast<double>(a) / b : 1.0);
}

}  // namespace

class quarantine_stats_t::impl {
public:
  explicit impl(const glade_xml_t* xml)
      : xml(xml),
        total_label(xml->get("total_label")),
        infected_label(xml->get("infected_label")),
        malicious_label(xml->get("malicious_label")),
        suspicious_label(xml->get("suspicious_label")),
        size_label(xml->get("quarantine_size_label")),
        size_unit_label(xml->get("quarantine_size_unit_label")),
        total_stripe(stripe(xml, "total_stripe", "grey")),
        infected_stripe(stripe(xml, "infected_stripe", "turquoise_light")),
        malicious_stripe(stripe(xml, "malicious_stripe", "turquoise")),
        suspicious_stripe(stripe(xml, "suspicious_stripe", "turquoise")),
        progress_bar(xml->get("percent_progressbar")) {}

  const glade_xml_t* xml;
  report::report_stats_t counts;
  GtkWidget* total_label;
  GtkWidget* infected_label;
  GtkWidget* malicious_label;
  GtkWidget* suspicious_label;
  GtkWidget* size_label;
  GtkWidget* size_unit_label;
  boost::shared_ptr<stats_stripe_t> total_stripe;
  boost::shared_ptr<stats_stripe_t> infected_stripe;
  boost::shared_ptr<stats_stripe_t> malicious_stripe;
  boost::shared_ptr<stats_stripe_t> suspicious_stripe;
  GtkWidget* progress_bar;
};

quarantine_stats_t::quarantine_stats_t(const glade_xml_t* xml) : impl_(new impl(xml)) {}

void quarantine_stats_t::clear() {
  impl_->counts = report::report_stats_t();
  update_view();
}

void quarantine_stats_t::add(const report::entry_info_t& info) {
  // Works on a copy so the caller's classification stays as it was; four entries, one infected and
  // one of unknown kind, then show 2 infected.
  report::entry_info_t counted = info;
  if (counted.type == report::entry_virus && counted.virus == report::entry_virus_unknown)
    counted.virus = report::entry_virus_infected;
  impl_->counts.add(counted);
}

void quarantine_stats_t::set_quarantine_size(double bytes) {
  // The cast drops any fraction of a byte; the helper gives the scaled value and its unit, e.g. 3
  // MiB plus one byte gives 3.0 and MB, and zero gives 0.0 and bytes.
  std::pair<double, std::string> const size = zu_utils::file_size_str(static_cast<long long>(bytes));
  gtk_label_set_text(GTK_LABEL(impl_->size_label), zu_utils::format("%.1f", size.first).c_str());
  gtk_label_set_text(GTK_LABEL(impl_->size_unit_label), size.second.c_str());
}

void quarantine_stats_t::set_quarantine_size_percent(unsigned percent) {
  // Clamped first so the fraction stays within 0..1 and the int cast in the text cannot overflow:
  // 250 shows a full bar and 100 %.
  percent = std::min(percent, 100u);
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(impl_->progress_bar), percent * 0.01);
  std::string const text = zu_utils::format("%s %d %%", gettext("Used space:"), static_cast<int>(percent));
  gtk_progress_bar_set_text(GTK_PROGRESS_BAR(impl_->progress_bar), text.c_str());
  // Makes the bar visible on every call, whatever state the interface left it in.
  gtk_widget_show(impl_->progress_bar);
}

void quarantine_stats_t::update_view() {
  impl& p = *impl_;
  unsigned const t = p.counts.total();
  unsigned const i = p.counts.infected();
  unsigned const m = p.counts.malicious();
  unsigned const s = p.counts.suspicious();
  set_number(p.total_label, t);
  set_number(p.infected_label, i);
  set_number(p.malicious_label, m);
  set_number(p.suspicious_label, s);
  // Each stripe is scaled against another count: total against infected, infected against
  // malicious, and malicious and suspicious against infected.
  draw(*p.total_stripe, t, i);
  draw(*p.infected_stripe, i, m);
  draw(*p.malicious_stripe, m, i);
  draw(*p.suspicious_stripe, s, i);
}

}  // namespace zu
