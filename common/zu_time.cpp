/*
 * Formats a time in seconds as UTC or local text with strftime, under the named mutex
 * sync_strftime. When the mutex block throws mutex_trylock_except_t, the result is an empty string
 * rather than an error.
 */
#include "common/zu_time.h"

#include <ctime>

namespace zu {
namespace {
pthread_mutex_t sync_strftime_mutex = PTHREAD_MUTEX_INITIALIZER;
}
mutex_wrapper_t sync_strftime(sync_strftime_mutex);
}  // namespace zu

namespace zu_utils {
namespace {

std::string format_time(const std::string& format, long time, bool local) {
  char buffer[1024] = {};
  try {
    zu::mutex_block_t block(zu::sync_strftime, "sync_strftime", __FILE__, __LINE__);
    std::time_t const t = static_cast<std::time_t>(time);
    std::tm broken{};
    // A failed conversion leaves the zeroed buffer, so the result is empty; output that does not
    // fit also gives empty text.
    bool const converted = local ? localtime_r(&t, &broken) != nullptr : gmtime_r(&t, &broken) != nullptr;
    // strftime leaves the buffer's contents unspecified when the text does not fit.
    if (converted && std::strftime(buffer, sizeof buffer, format.c_str(), &broken) == 0) buffer[0] = '\0';
  } catch (zu::mutex_trylock_except_t const&) {
    return std::string();
  }
  return buffer;
}

}  // namespace

std::string get_format_gm_time(const std::string& format, long time) { return format_time(format, time, false); }

std::string get_format_local_time(const std::string& format, long time) { return format_time(format, time, true); }

}  // namespace zu_utils
