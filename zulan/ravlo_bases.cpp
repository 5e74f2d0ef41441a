/*
 * Reads the time of the last base update from a file and classes its age against the current time.
 * The class changes at three and at fourteen days; a stamp later than now is its own class, and
 * get_state logs it.
 */
#include "zulan/ravlo_bases.h"

#include "common/zu_log.h"

#include <libintl.h>

#include <ctime>
#include <fstream>

namespace ravlo_bases {
namespace {

// 3 × 86400 and 14 × 86400 seconds.
constexpr long three_days = 259200;
constexpr long fourteen_days = 1209600;

}  // namespace

long get_time(const std::string& path) {
  std::ifstream file(path);
  if (!file) {
    if (zu::log_admits(zu::level_verbose)) {
      zu::log_at(zu::level_verbose, std::string(gettext("cannot get bases date")) + ": " + path);
    }
    return 0;
  }
  long time = 0;
  if (!(file >> time)) return 0;
  return time;
}

int age_class(long time, long now) {
  if (now < time) return state_future;
  // Compared without forming now - time, which a bogus stamp far in the past overflows.
  if (time < now - fourteen_days) return state_outdated;
  // Example: a stamp 5 days old is not before now minus 14 days but is before now minus 3 days, so
  // it is aging. A stamp exactly 3 days old is still fresh.
  if (time < now - three_days) return state_aging;
  return state_fresh;
}

int get_state(long time) {
  int state = age_class(time, static_cast<long>(std::time(nullptr)));
  if (state == state_future)
    zu::log_at(zu::level_alert, gettext("Last update occured in the future. Check your system time."));
  return state;
}

}  // namespace ravlo_bases
