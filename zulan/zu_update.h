#pragma once

#include "common/children_manager.h"

#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>

#include <string>

namespace zu {

// The suite's updater script as installed.
std::string updater_script();

// Runs the updater script as a child process, one run at a time, and announces the
// start of a run and its end with how the script ended and the last line it wrote to
// its standard error. The main object owns the one
// updater. GTK thread only; the end arrives there through the hand-over.
class zu_update_t {
public:
  enum update_mode_t {
    update_normal = 0,
    update_other = 1,      // the same script; kept for the settings' mode values
    update_only_copy = 2,  // the script with " --only-copy"
  };
  typedef boost::signals2::signal<void()> signal_t;
  typedef boost::signals2::signal<void(const child_exit_t&)> exited_signal_t;

  explicit zu_update_t(const std::string& script = updater_script());
  zu_update_t(const zu_update_t&) = delete;
  zu_update_t& operator=(const zu_update_t&) = delete;

  // Starts a run; while one runs, only logs "updater already started". Throws
  // zu_error_t when the child cannot be made.
  void start(update_mode_t mode);
  // SIGTERM to the running updater.
  void stop();
  bool active() const;
  // The script's path when no file is there to run; empty while there is one.
  std::string missing_script() const;

  class impl;

private:
  boost::shared_ptr<impl> impl_;

public:
  signal_t& started_signal;
  signal_t& finished_signal;
  exited_signal_t& exited_signal;
};

}  // namespace zu
