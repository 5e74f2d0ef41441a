#pragma once

#include "report_parser/entry_type.h"
#include "results/results_figures.h"

#include <boost/optional.hpp>

#include <string>
#include <vector>

namespace report {
class report_stats_t;
}

// What the scan results page decides without a window: which entries of a result it
// counts and how, the stripes of its statistics, the progress it shows and the summary
// of the file actions.
namespace zu {

// The counted form of one report entry of a result with the action word `word`, or
// none when the entry is not counted. `has_error`: the result's word is "contains an
// error" or one of its entries is an error entry. `same_path_as_last`: the entry's
// path is that of the result added just before, whose ok line was counted then.
boost::optional<report::entry_info_t> sc_counted_info(const std::string& word, const report::entry_t& entry,
                                                      bool has_error, bool same_path_as_last);

// The seven stripes in the order scanned, skipped, threats, cured, infected, malicious,
// suspicious.
enum sc_stripe_t {
  sc_scanned,
  sc_skipped,
  sc_threats,
  sc_cured,
  sc_infected,
  sc_malicious,
  sc_suspicious,
  sc_stripe_count
};
// The figures in that order; threats are the infected, malicious and suspicious ones.
std::vector<unsigned> sc_figures(const report::report_stats_t& stats);
std::vector<stripe_layout_t> sc_stripes(const report::report_stats_t& stats);

// A running scan never shows more than 98 %.
double sc_shown_progress(double fraction);
int sc_percent(double fraction);

// "cured %d files: %s;" and the like for the non-empty lists, each sorted and without
// duplicates, in the order cured, moved, removed; empty when all are empty.
std::string sc_actions_summary(std::vector<std::string> cured, std::vector<std::string> moved,
                               std::vector<std::string> removed);

}  // namespace zu
