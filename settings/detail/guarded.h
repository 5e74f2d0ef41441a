#pragma once

#include "common/zu_log.h"

#include <exception>
#include <string>

namespace zu {
namespace detail {

// Runs the work of a GTK callback, which no exception may leave: a failure is logged
// at alert with the place.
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
