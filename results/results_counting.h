#pragma once

#include "report_parser/entry_type.h"
#include "results/global_stat.h"

#include <string>
#include <vector>

namespace report {
class report_stats_t;
}

// What of a result the Results page counts, and what of its counters it keeps and
// sends; the page itself only applies these.
namespace zu {

// An entry of a result with the action word `word` as the page keeps it: the word's
// code (results_action_code) replaces the entry's own action, and an entry with an
// action is an action entry.
report::entry_info_t results_entry_info(const std::string& word, report::entry_info_t info);

// Whether the page counts an entry, kept as above, of a result with the action word
// `word`: threats, actions and errors, unless the word says the result is no new
// finding ("curing": the cure is still running; "restored": back from the quarantine;
// "not found": the file is gone).
bool results_counts(const std::string& word, const report::entry_info_t& info);

// What a counted entry adds to a page's counters: the entry, after a threat of its kind
// when `with_threat` and the entry names one. The file monitor reports a threat it acted
// on as the action alone, and the scanner's line about its action merges into the
// threat's line (report::threat_acted_on): each must still count as a threat.
std::vector<report::entry_info_t> results_counted_infos(const report::entry_info_t& info, bool with_threat);

// The scanner's total as the page's counters file keeps it, beside the counters; 0
// when the file has none.
unsigned stored_scanner_total(const report::report_stats_t& stats);
void store_scanner_total(report::report_stats_t& stats, unsigned total);

// What of an application's growing totals the agent has not had yet. The agent adds up
// what it receives, so each report sends only the growth since the one before. A
// counter that fell (its owner reset it) gives nothing until it passes what was sent.
class unsent_stat_t {
public:
  // `totals` less what the agent took.
  global_stat_t of(global_stat_t totals) const;
  // The agent took `record`; a record that failed to go out is not passed here, so the
  // next report sends it again.
  void sent(const global_stat_t& record) { sent_ += record; }
  // Nothing was sent yet: the next report sends the totals whole.
  void clear() { sent_.clear(); }

private:
  global_stat_t sent_;
};

}  // namespace zu
