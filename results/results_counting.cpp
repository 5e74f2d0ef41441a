/*
 * Holds the counting rules the Results page applies to a result's entries: relabelling by action
 * word, deciding whether an entry counts, and expanding it into the entries it adds. It also keeps
 * the scanner total among the named counts and subtracts what the agent already took.
 */
#include "results/results_counting.h"

#include "report_parser/report_stats.h"
#include "results/results_figures.h"

namespace zu {

namespace {

// The name the scanner's total is kept under among the counters' named counts.
const char* const scanner_total_name = "scanner";

}  // namespace

report::entry_info_t results_entry_info(const std::string& word, report::entry_info_t info) {
  report::entry_action_type_t const code = results_action_code(word);
  // Example: the word "cured" sets entry_action_cured. An unknown word keeps the entry's own
  // action, which still makes it an action entry if one was set.
  if (code != report::entry_action_unknown) info.action = code;
  if (info.action != report::entry_action_unknown) info.type = report::entry_action;
  return info;
}

bool results_counts(const std::string& word, const report::entry_info_t& info) {
  if (word == "curing" || word == "restored" || word == "not found") return false;
  return info.type == report::entry_virus || info.type == report::entry_action || info.type == report::entry_error;
}

std::vector<report::entry_info_t> results_counted_infos(const report::entry_info_t& info, bool with_threat) {
  std::vector<report::entry_info_t> counted;
  // Example: with with_threat and a named virus, the result holds two infos, a copy retyped as
  // entry_virus first and the entry itself second; otherwise it holds only the entry.
  if (with_threat && info.virus != report::entry_virus_unknown) {
    report::entry_info_t threat = info;
    threat.type = report::entry_virus;
    counted.push_back(threat);
  }
  counted.push_back(info);
  return counted;
}

unsigned stored_scanner_total(const report::report_stats_t& stats) {
  auto const found = stats.named_counts.find(scanner_total_name);
  // A missing name reads as 0 without inserting it, unlike the operator[] in store_scanner_total.
  return found != stats.named_counts.end() ? found->second : 0;
}

void store_scanner_total(report::report_stats_t& stats, unsigned total) {
  stats.named_counts[scanner_total_name] = total;
}

global_stat_t unsent_stat_t::of(global_stat_t totals) const {
  totals -= sent_;
  return totals;
}

}  // namespace zu
