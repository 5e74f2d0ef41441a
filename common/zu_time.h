#pragma once

#include "common/zu_mutex.h"

#include <string>

namespace zu_utils {

// A time (seconds since the epoch) formatted with strftime, at most 1023 bytes. Both
// return the empty string when the calling thread already holds "sync_strftime".
std::string get_format_gm_time(const std::string& format, long time);
std::string get_format_local_time(const std::string& format, long time);

}  // namespace zu_utils

namespace zu {
// "sync_strftime": serialises the conversion to broken-down time and its formatting,
// since both read process-wide state (the zone rules, the locale's names).
extern mutex_wrapper_t sync_strftime;
}  // namespace zu
