#pragma once

#include <cstdlib>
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
  ~env_guard_t() { set(had_ ? old_.c_str() : nullptr); }
  env_guard_t(const env_guard_t&) = delete;
  env_guard_t& operator=(const env_guard_t&) = delete;

  void set(const char* value) {
    if (value != nullptr)
      ::setenv(name_.c_str(), value, 1);
    else
      ::unsetenv(name_.c_str());
  }

private:
  std::string name_;
  std::string old_;
  bool had_ = false;
};

}  // namespace zu_test
