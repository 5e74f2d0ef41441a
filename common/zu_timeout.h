#pragma once

#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>

namespace zu {

// A timer on the GLib main loop that fires timeout_signal on the GTK main thread each
// time its period has passed. start and stop may be called from any thread; the GLib
// timeout itself is made on the GTK thread through the hand-over (zu_sync_t).
class zu_timeout_t {
public:
  enum timeout_type : int {
    one_shot = 0,  // every value other than periodic behaves as one_shot
    periodic = 1,
  };
  typedef boost::signals2::signal<void()> signal_t;

  class impl;

  zu_timeout_t();
  ~zu_timeout_t();
  zu_timeout_t(const zu_timeout_t&) = delete;
  zu_timeout_t& operator=(const zu_timeout_t&) = delete;

  // Stores period and type, then has the GTK thread (re)start the GLib timeout; a
  // second start restarts the timer with the new period.
  void start(unsigned long period_ms, timeout_type type);
  // Stops the timer at once, including a start still waiting for the GTK thread.
  void stop();
  bool active() const;

private:
  boost::shared_ptr<impl> impl_;

public:
  // Fired on every expiry, on the GTK thread; a slot may call stop().
  signal_t& timeout_signal;
};

}  // namespace zu
