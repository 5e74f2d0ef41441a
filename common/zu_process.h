#pragma once

#include "common/children_manager.h"

#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>

#include <string>

namespace zu {

// One shell command line run with "/bin/sh -c" as a watched child process. A small
// handle: copies share one child. Used on the GTK main thread; started_signal fires
// there during start, exited_signal through the hand-over once the child is reaped,
// with how it ended.
class zu_process_t {
public:
  class impl;
  typedef boost::signals2::signal<void()> started_signal_t;
  typedef boost::signals2::signal<void(const child_exit_t&)> exited_signal_t;

  explicit zu_process_t(const std::string& command);
  zu_process_t(const zu_process_t& other) = default;
  zu_process_t& operator=(const zu_process_t&) = delete;

  // For the next start; a running child is not affected.
  void set_command(const std::string& command);
  std::string get_command() const;
  // From the next start on, the child's standard error is read (and passed on to the
  // panel's): its last line comes with the report of its end.
  void watch_error_output();

  // Without force, only logs when a child of this object still runs. Returns once the
  // child has reached its exec. Throws zu_error_t when fork fails and std::logic_error
  // when the start semaphore cannot be made or taken.
  void start(bool force);
  // SIGTERM to the running child; nothing when none runs.
  void stop();
  // Whether the latest child still runs.
  bool active() const;

private:
  boost::shared_ptr<impl> impl_;

public:
  started_signal_t& started_signal;
  exited_signal_t& exited_signal;
};

}  // namespace zu
