#pragma once

#include <string>

// How old the user's virus bases are.
namespace ravlo_bases {

// The age classes get_state gives.
enum : int {
  state_fresh = 0,     // updated at most 3 days ago
  state_aging = 1,     // more than 3 and at most 14 days ago
  state_outdated = 2,  // more than 14 days ago, or the time stamp could not be read
  state_future = 3,    // the time stamp lies in the future
};

// The time of the last base update (seconds since the epoch) read from the start of
// the time-stamp file; 0 when the file cannot be opened or holds no number.
long get_time(const std::string& path);

// The age class of `time` seen now; a time in the future is logged.
int get_state(long time);

// The age class of `time` seen at `now`, without logging.
int age_class(long time, long now);

}  // namespace ravlo_bases
