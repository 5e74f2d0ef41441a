#pragma once

#include "report_parser/entry_type.h"

#include <boost/serialization/map.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/tracking.hpp>
#include <boost/serialization/version.hpp>

#include <map>
#include <string>

namespace report {

// Counters over parsed entries. `named_counts` belongs to the owners (add never touches
// it). The stored form keeps every counter but the action counts, which start again
// from zero after a reload.
class report_stats_t {
public:
  // Counts one entry. A write error counts as an action and nothing else. The count of
  // neutralised objects is kept at most the number of threats seen so far.
  void add(const entry_info_t& info);
  // The value must not be the enumeration's unknown (0).
  void add(entry_type_t type);
  void add(entry_virus_type_t virus);
  void add(entry_action_type_t action);

  unsigned get(entry_type_t type) const;
  unsigned get(entry_virus_type_t virus) const;
  unsigned get(entry_action_type_t action) const;

  unsigned total() const { return total_; }
  unsigned cured() const { return get(entry_action_cured); }
  unsigned deleted() const { return get(entry_action_deleted); }
  unsigned moved() const { return get(entry_action_moved); }
  unsigned ignored() const { return get(entry_action_ignored); }
  // infected() + suspicious() + malicious() is the number of threat entries counted.
  unsigned infected() const;
  unsigned suspicious() const;
  unsigned malicious() const;
  unsigned neutralized() const { return get(entry_action); }
  unsigned errors() const { return get(entry_error); }

  template <class Archive>
  void serialize(Archive& ar, const unsigned int /*version*/) {
    ar& total_;
    ar& type_counts;
    ar& virus_counts;
    ar& named_counts;
  }

  std::map<std::string, unsigned> named_counts;
  std::map<entry_type_t, unsigned> type_counts;
  std::map<entry_virus_type_t, unsigned> virus_counts;
  std::map<entry_action_type_t, unsigned> action_counts;

private:
  unsigned total_ = 0;
};

}  // namespace report

BOOST_CLASS_VERSION(report::report_stats_t, 0)
BOOST_CLASS_TRACKING(report::report_stats_t, boost::serialization::track_never)
