#pragma once

#include "zulan/zu_api.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

namespace zu {

class guard_conf_t;

// The panel's front-end of the file-monitor daemon. It never throws: each
// operation clears the error text (exclude keeps it until it fails itself),
// makes its request, and on failure logs the text at alert, keeps it for
// get_error() and returns a neutral value. Every request reads the daemon's
// addresses and pid file from the settings at that moment and uses a
// connection of its own. Called on the GTK thread; it holds no lock.
class guard_api_t : public api_t {
public:
  // The answer to the monitor's question about one infected file.
  enum action_t {
    action_undefined = 0,
    action_rename = 1,
    action_quarantine = 2,
    action_delete = 3,
    action_ignore = 4,
    action_cure = 5,
  };

  // The monitor's counters, each filled from the reply key of its name.
  struct statistics_t {
    std::uint32_t scanned = 0;
    std::uint32_t viruses = 0;
    std::uint32_t malicious = 0;
    std::uint32_t cured = 0;
    std::uint32_t skipped = 0;
    std::uint32_t suspicious = 0;
    std::uint32_t moved = 0;
    std::uint32_t deleted = 0;
  };

  // The monitor's state as get_status reports it.
  enum status_t {
    status_not_running = 0,  // the main process does not answer
    status_stopped = 1,      // the main process runs, the user's process does not
    status_running = 2,
    status_paused = 3,
  };

  explicit guard_api_t(guard_conf_t& conf);
  ~guard_api_t() override;

  void set_hq_mode(bool on);
  // The monitor stops checking the path.
  void exclude(const std::string& path);
  void clear_stats();
  statistics_t get_statistics();
  // Answers the monitor's question number `id`.
  void send_action(action_t action, unsigned id, bool all_files, bool act);
  int get_status();
  // Starts the user's monitor process; when that fails, stops what is left of it.
  void start();
  void restart();

  // The word the monitor expects for an action; "undefined" for unknown values.
  static std::string action_word(action_t action);
  // Reads "name number" pairs; names other than the eight counters are ignored.
  static statistics_t parse_statistics(const std::string& message);

  class impl;

private:
  boost::shared_ptr<impl> impl_;
};

}  // namespace zu
