#pragma once

#include <boost/function.hpp>

#include <chrono>

namespace zu {

// Hands a function over to the GTK main thread, to run there once the current time in
// whole seconds (time()) has reached `when` (0: at the next main-loop iteration). This
// is how work from other threads reaches windows and widgets.
//
// Constructing the object queues the function; the object itself keeps nothing and is
// usually a temporary. Any thread may queue, except from a signal handler (it locks and
// allocates). Due functions run in the order they were queued, each to its end, under
// the named mutex "sync_main_gtk_thread"; a function that runs a nested main loop (a
// modal dialog) holds back later hand-overs until it returns. An exception leaving a
// function is logged at alert and dropped.
class zu_sync_t {
public:
  zu_sync_t(const boost::function<void()>& function, long when);

  // Makes the GLib source on the default main context if it is not there yet, and
  // records the calling thread as the GTK thread. Start-up calls it on the GTK thread;
  // queueing makes the source as well (and records nothing). Throws zu_error_t when the
  // pipe or the source cannot be made (a later call tries again).
  static void prepare();

  // Whether the caller runs on the thread prepare() recorded; true while none is.
  static bool on_gtk_thread();

  // While one lives on a thread, what that thread hands over at once carries a result
  // the panel has acknowledged (a file report or journal message answered "success"),
  // and so does whatever such a hand-over itself hands over at once when it runs. Quit
  // delivers these before the process ends.
  class acknowledged_scope_t {
  public:
    acknowledged_scope_t();
    ~acknowledged_scope_t();
    acknowledged_scope_t(const acknowledged_scope_t&) = delete;
    acknowledged_scope_t& operator=(const acknowledged_scope_t&) = delete;
  };

  // GTK thread only, on the way out: runs the acknowledged hand-overs still queued, in
  // queue order, until none is left or `bound` has passed (checked between functions);
  // the others stay queued. Returns whether none is left. Also safe from inside a
  // running hand-over (a quit from a modal dialog's loop).
  static bool run_acknowledged(std::chrono::milliseconds bound);
};

// Debug builds: ends the process with a message naming `where` when called off the GTK
// thread, which catches a stray widget call where it happens instead of as a rare
// crash inside GTK. Release builds: nothing.
void check_gtk_thread(const char* where);

}  // namespace zu
