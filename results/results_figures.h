#pragma once

#include "report_parser/entry_type.h"

#include <string>

namespace report {
class report_stats_t;
}

namespace zu {

// A statistics stripe's length in pixels when full, and how much of it is filled.
struct stripe_layout_t {
  unsigned max_size = 0;
  double fraction = 0;
};

// The part of `value` in `divisor` as a real number, or 1 when the value is not
// smaller (so also when both are 0).
double stripe_fraction(unsigned value, unsigned divisor);

// The eight figures of the Results page and the layout of their stripes.
struct results_figures_t {
  enum figure_t { scanner, guard, total, infected, malicious, suspicious, threats, cured, figure_count };

  // `scanner` is every object the on-demand scanner checked, the running scan's
  // included; sums wrap like the unsigned counters they come from.
  results_figures_t(unsigned scanner, unsigned guard, const report::report_stats_t& stats);

  unsigned values[figure_count];
  stripe_layout_t stripes[figure_count];
};

// The action code a result's action word gives every entry of its report on the
// Results page; entry_action_unknown leaves the entry as the report gave it.
report::entry_action_type_t results_action_code(const std::string& word);

}  // namespace zu
