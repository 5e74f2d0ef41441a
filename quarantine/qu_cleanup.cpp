/*
 * Measures the quarantine against the disk and trims it: the entries' total size, that size as a
 * percentage of the available space, the age test for backup copies, and the clean-up that uses
 * them. The space probe is passed in as a function, so every measurement can run with a chosen
 * amount of space. remove_obsoleted reads the store's list once and works on that snapshot: first
 * it removes aged backups, then it drops the records left with an empty current path and removes
 * the oldest entries until the share falls under the limit.
 */
#include "quarantine/qu_cleanup.h"

#include "common/zu_fs_list.h"
#include "common/zu_log.h"
#include "common/zu_utils.h"

#include <libintl.h>

#include <algorithm>
#include <exception>

namespace zu {
namespace {

// A day count used only for differences: 365 per year plus the day of the year; e.g. day 10 and
// day 3 of the same year differ by 7.
long days_of(std::time_t time) {
  struct tm broken {};
  localtime_r(&time, &broken);
  return static_cast<long>(broken.tm_year) * 365 + broken.tm_yday;
}

// Removes one entry; a failure is logged and the clean-up goes on.
void remove_logged(quarantine_model_t& store, qu_file_t& record, const char* what) {
  // `what` is a translatable format with one %s, filled with the entry's stored name.
  log_at(level_verbose, zu_utils::format(gettext(what), record.status.quarantine_name.c_str()));
  log_at(level_verbose, zu_utils::format(gettext("original name '%s'"), record.status.original_name.c_str()));
  // One entry the store cannot remove must not stop the clean-up of the others.
  try {
    store.remove(record);
  } catch (const std::exception& e) {
    log_at(level_alert, e.what());
  }
}

}  // namespace

bool qu_file_list_find_by_basename::operator()(const boost::shared_ptr<qu_file_t>& record) const {
  return zu_utils::base_name(record->status.quarantine_name) == name;
}

// Summed as double; an empty list gives 0.
double get_qu_size(const qu_file_list_t& list) {
  double total = 0;
  for (auto const& record : list) total += static_cast<double>(record->size());
  return total;
}

std::int64_t available_space(const std::string& path) { return zu_utils::fs_info(path.c_str()).available; }

long double qu_percent(const qu_file_list_t& list, const available_space_t& available) {
  if (list.empty()) return 0;
  double const total = get_qu_size(list);
  log_at(level_debug, "quarantine size = " + zu_utils::to_str(total));
  if (total == 0) return 0;
  // The space is asked for at the first entry's stored path, so all entries are taken to lie on
  // that file system.
  std::int64_t const space = available(list.front()->status.quarantine_name);
  log_at(level_debug, "available size = " + zu_utils::to_str(space));
  if (space <= 0) return 0;
  // E.g. 50 MB held with 1000 MB available gives 5 percent.
  long double const percent = static_cast<long double>(total) / static_cast<long double>(space) * 100;
  log_at(level_debug, "quarantine percent = " + zu_utils::to_str(percent));
  return percent;
}

bool quarantine_size_exceeded(const qu_file_list_t& list, unsigned limit, const available_space_t& available) {
  return qu_percent(list, available) > static_cast<long double>(limit);
}

bool is_obsolete_backup(const qu_file_t& record, int days, std::time_t now) {
  if (record.status.state != "temp") return false;
  // E.g. with days 30, a backup written on day 100 is obsolete on day 131 but not on day 130.
  return days_of(now) - days_of(static_cast<std::time_t>(record.status.time)) > static_cast<long>(days);
}

unsigned used_share(const qu_file_list_t& list, unsigned size_limit, const available_space_t& available) {
  if (size_limit == 0) return 0;
  long double const percent = qu_percent(list, available);
  // E.g. 5 percent of the space used under a 10 percent limit gives 50; 20 percent gives 200.
  long double const share = percent / size_limit * 100;
  log_at(level_debug,
         zu_utils::format("qu_percent/size * 100 = percent: %f/%f * 100 = %f", static_cast<double>(percent),
                          static_cast<double>(size_limit), static_cast<double>(share)));
  // Clamped to the largest 32-bit unsigned value, because converting a larger long double to
  // unsigned is undefined.
  return share >= 4294967295.0L ? 4294967295u : static_cast<unsigned>(share);
}

void remove_obsoleted(quarantine_model_t& store, int day_timeout, unsigned size_limit, std::time_t now,
                      const available_space_t& available) {
  qu_file_list_t list = store.get_file_list();
  for (auto const& record : list)
    if (is_obsolete_backup(*record, day_timeout, now))
      remove_logged(store, *record, "removing obsolete temp file '%s' from Quarantine");

  if (!quarantine_size_exceeded(list, size_limit, available)) return;
  list.erase(std::remove_if(list.begin(), list.end(), qu_file_removed()), list.end());
  log_at(level_info, zu_utils::format(gettext("Quarantine size more than %d percent of available disk space"),
                                      static_cast<int>(size_limit)));
  // stable_sort keeps entries with equal times in the store's order.
  std::stable_sort(list.begin(), list.end(), compare_file_dates());
  // Each round removes the oldest entry and measures again; the loop ends at the latest when the
  // list is empty, since an empty list measures 0 percent, and a failed removal still leaves the
  // list.
  while (quarantine_size_exceeded(list, size_limit, available)) {
    remove_logged(store, *list.front(), "removing obsolete file '%s' from Quarantine");
    list.erase(list.begin());
  }
}

}  // namespace zu
