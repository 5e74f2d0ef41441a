#pragma once
#include <stdlib.h>
#include <time.h>

#include <string>

// Renders local times in UTC for the life of the object, so expected date texts do not
// depend on the machine's zone.
class utc_zone_t {
public:
  utc_zone_t() {
    char const* old = getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  ~utc_zone_t() {
    if (had_) {
      setenv("TZ", old_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  utc_zone_t(utc_zone_t const&) = delete;
  utc_zone_t& operator=(utc_zone_t const&) = delete;

private:
  bool had_ = false;
  std::string old_;
};
