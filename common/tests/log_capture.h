/*
 * Captures the default logger's lines for tests that check log output. On first construction, a
 * sink is added to the default logger once for the whole process, and it appends each line to one
 * list under a mutex. Each capture empties that list and sets the logger's threshold, and it
 * restores the previous threshold when it goes. Captures that live at the same time share a single
 * list.
 */
#pragma once

#include "common/zu_log.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace zu_test {

// Collects the default logger's lines while it lives, at the threshold it is given.
class log_capture_t {
public:
  explicit log_capture_t(zu::level_t threshold = zu::level_trace)
      : saved_(zu::logger_t::default_logger_instance().threshold) {
    install();
    std::lock_guard<std::mutex> lock(mutex());
    // Emptying the shared list means lines from earlier captures are not counted.
    lines().clear();
    zu::logger_t::default_logger_instance().threshold = threshold;
  }
  ~log_capture_t() { zu::logger_t::default_logger_instance().threshold = saved_; }
  log_capture_t(const log_capture_t&) = delete;
  log_capture_t& operator=(const log_capture_t&) = delete;

  // Gives a copy taken under the lock, so the caller can read it while the sink keeps appending.
  std::vector<std::string> taken() const {
    std::lock_guard<std::mutex> lock(mutex());
    return lines();
  }
  // How many lines hold the text.
  std::size_t count(const std::string& text) const {
    auto const all = taken();
    return std::count_if(all.begin(), all.end(),
                         [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }

private:
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<std::string>& lines() {
    static std::vector<std::string> l;
    return l;
  }
  static void sink(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex());
    lines().push_back(line);
  }
  static void install() {
    // A function-local static runs this initializer only once, even if captures are created on
    // several threads.
    static bool const done = [] {
      boost::shared_ptr<zu::log_t> log = zu::log_t::create();
      log->init(&log_capture_t::sink, "ravlo-zu");
      zu::logger_t::default_logger_instance().add_log(log);
      return true;
    }();
    (void)done;
  }

  zu::level_t saved_;
};

}  // namespace zu_test
