/*
 * Computes the eight Results-page figures from two object counts and the report statistics, and
 * sizes each stripe against its group. Counts share one scale, threat kinds share another, and
 * threats and cured are scaled against each other.
 */
#include "results/results_figures.h"

#include "report_parser/report_stats.h"

#include <algorithm>

namespace zu {

double stripe_fraction(unsigned value, unsigned divisor) {
  return value < divisor ? double(value) / double(divisor) : 1.0;
}

results_figures_t::results_figures_t(unsigned scanner_count, unsigned guard_count,
                                     const report::report_stats_t& stats) {
  values[scanner] = scanner_count;
  values[guard] = guard_count;
  values[total] = scanner_count + guard_count;
  values[infected] = stats.infected();
  values[malicious] = stats.malicious();
  values[suspicious] = stats.suspicious();
  values[threats] = values[infected] + values[malicious] + values[suspicious];
  values[cured] = stats.neutralized();

  // Example: with scanner 30 and guard 10, total is 40 and becomes a, so the three stripes are 40
  // pixels long and filled 0.75, 0.25 and 1.
  unsigned const a = std::max({values[scanner], values[guard], values[total]});
  unsigned const b = std::max({values[infected], values[malicious], values[suspicious]});
  unsigned const pair = std::max(values[threats], values[cured]);
  for (figure_t f : {scanner, guard, total}) stripes[f] = {std::min(a, 50u), stripe_fraction(values[f], a)};
  for (figure_t f : {infected, malicious, suspicious}) stripes[f] = {std::min(b, 50u), stripe_fraction(values[f], b)};
  // With threats 4 and cured 2, threats fills 1 and cured 0.5, both on 4-pixel stripes.
  stripes[threats] = {std::min(pair, 50u), stripe_fraction(values[threats], values[cured])};
  stripes[cured] = {std::min(pair, 50u), stripe_fraction(values[cured], values[threats])};
}

report::entry_action_type_t results_action_code(const std::string& word) {
  if (word == "renamed") return report::entry_action_renamed;
  if (word == "cured") return report::entry_action_cured;
  // Two words each map to deleted and to moved; any other word, the empty one included, gives
  // unknown.
  if (word == "deleted" || word == "removed") return report::entry_action_deleted;
  if (word == "moved" || word == "quarantine") return report::entry_action_moved;
  return report::entry_action_unknown;
}

}  // namespace zu
