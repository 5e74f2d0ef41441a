#pragma once

#include "common/quarantine_model.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <ctime>
#include <string>

namespace zu {

// True for a record whose stored file's last name is the given name.
struct qu_file_list_find_by_basename {
  explicit qu_file_list_find_by_basename(const std::string& name) : name(name) {}
  bool operator()(const boost::shared_ptr<qu_file_t>& record) const;
  std::string name;
};

// Oldest first.
struct compare_file_dates {
  bool operator()(const boost::shared_ptr<qu_file_t>& a, const boost::shared_ptr<qu_file_t>& b) const {
    return a->status.time < b->status.time;
  }
};

// True for a record removed from the store (its current path is gone).
struct qu_file_removed {
  bool operator()(const boost::shared_ptr<qu_file_t>& record) const { return record->current_path.empty(); }
};

// The bytes the entries hold.
double get_qu_size(const qu_file_list_t& list);

// The bytes available to unprivileged users on the file system holding a path.
typedef boost::function<std::int64_t(const std::string&)> available_space_t;
std::int64_t available_space(const std::string& path);

// The entries' size as a percentage of the space still available on their file
// system. 0 for no entries, no bytes, or when the available space is unknown or none:
// a full or unreadable disk must not make the clean-up empty the quarantine.
long double qu_percent(const qu_file_list_t& list, const available_space_t& available = &available_space);
bool quarantine_size_exceeded(const qu_file_list_t& list, unsigned limit,
                              const available_space_t& available = &available_space);

// A backup copy ("temp") whose local calendar date lies more than `days` days before
// today's; moved entries never age out.
bool is_obsolete_backup(const qu_file_t& record, int days, std::time_t now);

// The share of the allowed quarantine size in use: percent of the available space
// divided by the allowed percent, times 100; 0 when nothing is allowed.
unsigned used_share(const qu_file_list_t& list, unsigned size_limit,
                    const available_space_t& available = &available_space);

// The automatic clean-up: removes backup copies older than `day_timeout` days, then,
// while the quarantine takes more than `size_limit` percent of the available space,
// the oldest entries. Failures are logged at alert and the clean-up goes on.
void remove_obsoleted(quarantine_model_t& store, int day_timeout, unsigned size_limit, std::time_t now,
                      const available_space_t& available = &available_space);

}  // namespace zu
