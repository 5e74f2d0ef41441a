/*
 * Counts parsed entries in three maps, keyed by entry type, threat kind and action, and keeps a
 * running total. add(entry_info_t) is the path for whole entries and passes their parts to the
 * per-enumeration adds. The getters read zero for any key never counted. After each entry, the
 * neutralised count (the entry_action type count) is clamped to the threats counted so far.
 */
#include "report_parser/report_stats.h"

#include <cassert>

namespace report {

namespace {

// Uses find so that a const map is read without inserting the key.
template <class Key>
unsigned count_of(const std::map<Key, unsigned>& counts, Key key) {
  typename std::map<Key, unsigned>::const_iterator it = counts.find(key);
  return it == counts.end() ? 0 : it->second;
}

}  // namespace

void report_stats_t::add(const entry_info_t& info) {
  if (info.type == entry_action) {
    add(info.action);
    if (info.action == entry_action_write_error) return;
  }
  ++type_counts[info.type];  // also entry_unknown, which add(entry_type_t) refuses
  // Only ok, archive and virus entries add to the total.
  if (info.type != entry_unknown && info.type != entry_skipped && info.type != entry_error && info.type != entry_action)
    ++total_;
  if (info.type == entry_virus) add(info.virus);
  unsigned const threats = infected() + suspicious() + malicious();
  // An action entry with no threat counted before it leaves 0 threats against 1 neutralised, so
  // the count is set back to 0.
  if (threats < get(entry_action)) type_counts[entry_action] = threats;
}

void report_stats_t::add(entry_type_t type) {
  assert(type != entry_unknown);
  ++type_counts[type];
}

void report_stats_t::add(entry_virus_type_t virus) {
  assert(virus != entry_virus_unknown);
  ++virus_counts[virus];
}

void report_stats_t::add(entry_action_type_t action) {
  assert(action != entry_action_unknown);
  ++action_counts[action];
}

unsigned report_stats_t::get(entry_type_t type) const {
  assert(type != entry_unknown);
  return count_of(type_counts, type);
}

unsigned report_stats_t::get(entry_virus_type_t virus) const {
  assert(virus != entry_virus_unknown);
  return count_of(virus_counts, virus);
}

unsigned report_stats_t::get(entry_action_type_t action) const {
  assert(action != entry_action_unknown);
  return count_of(action_counts, action);
}

unsigned report_stats_t::infected() const { return get(entry_virus_infected) + get(entry_virus_modification); }

unsigned report_stats_t::suspicious() const { return get(entry_virus_suspicious); }

unsigned report_stats_t::malicious() const {
  return get(entry_virus_adware) + get(entry_virus_dialer) + get(entry_virus_joke) + get(entry_virus_riskware) +
         get(entry_virus_hacktool);
}

}  // namespace report
