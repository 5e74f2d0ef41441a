#pragma once

#include "common/zu_log.h"

#include <exception>
#include <string>

namespace zu {
namespace detail {

// Runs a GTK callback's work. GTK's C frames are above it, so nothing may unwind out:
// a failure is logged at alert with the place and the callback returns normally.
template <class F>
void guarded(const char* where, F&& work) noexcept {
  try {
    work();
  } catch (const std::exception& e) {
    if (log_admits(level_alert)) logger_t::default_logger_instance().log(level_alert, std::string(where) + ": " + e.what());
  } catch (...) {
    if (log_admits(level_alert)) logger_t::default_logger_instance().log(level_alert, std::string(where) + ": unknown exception");
  }
}

}  // namespace detail
}  // namespace zu
