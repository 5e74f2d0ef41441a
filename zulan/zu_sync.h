#pragma once

#include <boost/function.hpp>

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

  // Makes the GLib source on the default main context if it is not there yet. Start-up
  // calls it on the GTK thread; queueing makes it as well. Throws zu_error_t when the
  // pipe or the source cannot be made (a later call tries again).
  static void prepare();
};

}  // namespace zu
