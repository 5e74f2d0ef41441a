#pragma once

#include "ipc/kelpd/RvStatRecords.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

// The conversions of the panel's scan outcomes into the agent's statistics
// records. They work on the scanner front-end's report entries and the results
// page's counters through the fields those types carry (an entry's path, rest
// text and classification; the counters by index), so they do not depend on
// those folders.
namespace zu {

// A threat entry whose virus type has no agent infection type.
class unknown_virus_exception : public std::logic_error {
public:
  explicit unknown_virus_exception(int virus_type);
};

// The agent's infection type of a report virus type (1 to 8); throws
// unknown_virus_exception for any other.
unsigned infection_type_of(int virus_type);
// The agent's treatment flags of a report action type; 0 for unknown actions.
unsigned treatment_of(int action_type);

namespace detail {
std::vector<ravlo::kelpd::StatInfo> to_stat_info_list(const std::size_t (&counters)[8]);
// Builds and logs one record; throws unknown_virus_exception.
ravlo::kelpd::ObjectInfoEx make_record(const std::string& path, const std::string& threat, int virus_type,
                                       int action_type);
}  // namespace detail

// Seven records of the eight counters, malicious (index 4) left out, in the
// order the agent expects: cured, errors, checked, infected, moved, deleted,
// suspicious.
template <class Counters>
std::vector<ravlo::kelpd::StatInfo> to_stat_info_list(const Counters& counters) {
  std::size_t values[8];
  for (std::size_t i = 0; i < 8; ++i) values[i] = counters[i];
  return detail::to_stat_info_list(values);
}

// Threat entries wait in `pending` (the caller's, kept across calls and scans)
// until an entry reporting the action taken on the same path arrives; each such
// pair gives one record. Only threats wait: clean, skipped and failed entries
// can never give a record, and after each call at most `max_pending` threats
// are kept, the oldest going first, so the list stays bounded however long the
// panel runs.
template <class Entry>
std::vector<ravlo::kelpd::ObjectInfoEx> get_vir_info_list(const std::vector<Entry>& entries,
                                                          std::vector<Entry>* pending);

const std::size_t max_pending = 4096;

template <class Entry>
std::vector<ravlo::kelpd::ObjectInfoEx> get_vir_info_list(const std::vector<Entry>& entries,
                                                          std::vector<Entry>* pending) {
  const int entry_action = 5;
  const int entry_virus = 6;
  std::vector<ravlo::kelpd::ObjectInfoEx> records;
  std::unordered_set<std::string> waiting;
  for (const Entry& p : *pending) waiting.insert(p.path);
  for (const Entry& entry : entries) {
    const int type = static_cast<int>(entry.info.type);
    const int action = static_cast<int>(entry.info.action);
    if (type == entry_virus) {
      // The first threat seen on a path is the one reported.
      if (waiting.insert(entry.path).second) pending->push_back(entry);
      continue;
    }
    if (type != entry_action || action == 0 || waiting.count(entry.path) == 0) continue;
    const auto found =
        std::find_if(pending->begin(), pending->end(), [&](const Entry& p) { return p.path == entry.path; });
    try {
      records.push_back(detail::make_record(found->path, found->rest, static_cast<int>(found->info.virus), action));
    } catch (const unknown_virus_exception&) {
      continue;  // no record; the threat keeps waiting
    }
    pending->erase(found);
    waiting.erase(entry.path);
  }
  if (pending->size() > max_pending)
    pending->erase(pending->begin(), pending->begin() + static_cast<std::ptrdiff_t>(pending->size() - max_pending));
  return records;
}

}  // namespace zu
