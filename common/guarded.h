#pragma once

#include "common/zu_log.h"

#include <exception>
#include <string>
#include <utility>

namespace zu {

// Runs work at a boundary no exception may cross: a GTK or libglade callback (GTK's C
// frames are above it), a hand-over item, a thread's entry. A failure is logged once,
// at `level`, as "<where>: <what>" (only the text when where is empty), and the caller
// returns normally.
template <class F>
void guarded(const char* where, level_t level, F&& work) noexcept {
  try {
    work();
  } catch (const std::exception& e) {
    if (log_admits(level)) log_at(level, *where != '\0' ? std::string(where) + ": " + e.what() : e.what());
  } catch (...) {
    if (log_admits(level))
      log_at(level, *where != '\0' ? std::string(where) + ": unknown exception" : "unknown exception");
  }
}

// The same, logged at alert.
template <class F>
void guarded(const char* where, F&& work) noexcept {
  guarded(where, level_alert, std::forward<F>(work));
}

}  // namespace zu
