#pragma once

#include "common/zu_thread_key.h"

#include <stdexcept>
#include <string>

namespace zu {

// Thrown when a guarded accessor or handler is entered again by the thread running it.
class switcher_except_t : public std::logic_error {
public:
  explicit switcher_except_t(const std::string& text) : std::logic_error(text) {}
};

// A per-thread flag: set only in the thread that set it.
class active_t {
public:
  active_t() = default;
  active_t(const active_t&) = delete;
  active_t& operator=(const active_t&) = delete;

  bool get() const { return flag_.get(); }
  void set(bool value) { flag_.set(value); }

private:
  thread_key_t<bool, false> flag_;
};

// Re-entrancy guard: refuses entry while `depends_on` is set in this thread, else sets
// `own` for its lifetime. Singleton accessors pass one flag as both, so an accessor
// called again from inside its own first construction throws instead of recursing.
class switcher_t {
public:
  switcher_t(active_t& own, active_t& depends_on);
  ~switcher_t();
  switcher_t(const switcher_t&) = delete;
  switcher_t& operator=(const switcher_t&) = delete;

private:
  active_t& own_;
  active_t& depends_on_;
};

}  // namespace zu
