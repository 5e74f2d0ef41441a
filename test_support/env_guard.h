#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

namespace zu_test {

// Sets (or unsets, with a null value) an environment variable for the length of a
// scope and puts the old value back afterwards.
class env_guard_t {
public:
  env_guard_t(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    set(value);
  }
  ~env_guard_t() { restore(); }
  env_guard_t(const env_guard_t&) = delete;
  env_guard_t& operator=(const env_guard_t&) = delete;

  void set(const char* value) {
    if (value != nullptr)
      ::setenv(name_.c_str(), value, 1);
    else
      ::unsetenv(name_.c_str());
  }
  // Puts the value from before the guard back now.
  void restore() { set(had_ ? old_.c_str() : nullptr); }

private:
  std::string name_;
  std::string old_;
  bool had_ = false;
};

// Renders local times in a zone of the test's for the length of a scope, so expected date
// texts do not depend on the machine's zone; the process's zone comes back afterwards.
class zone_guard_t {
public:
  explicit zone_guard_t(const char* zone) : tz_("TZ", zone) { ::tzset(); }
  ~zone_guard_t() {
    tz_.restore();
    ::tzset();
  }
  zone_guard_t(const zone_guard_t&) = delete;
  zone_guard_t& operator=(const zone_guard_t&) = delete;

  void set(const char* zone) {
    tz_.set(zone);
    ::tzset();
  }

private:
  env_guard_t tz_;
};

}  // namespace zu_test
