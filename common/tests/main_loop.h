#pragma once

#include <glib.h>

#include <chrono>

namespace zu_test {

// Iterates the default main context (the panel's GTK thread in a test) until `done()`
// holds or `limit` has passed; returns `done()`. Blocks in poll between events, so it
// costs nothing while waiting.
template <class Done>
bool run_until(Done done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  bool expired = false;
  guint const guard = g_timeout_add(
      static_cast<guint>(limit.count()),
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return FALSE;
      },
      &expired);
  while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
  if (!expired) g_source_remove(guard);
  return done();
}

// Runs a plain GMainLoop on the default context for `span`, e.g. to show that
// something does not happen, or happens only so often.
inline void run_for(std::chrono::milliseconds span) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_timeout_add(
      static_cast<guint>(span.count()),
      [](gpointer data) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(data));
        return FALSE;
      },
      loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
}

// Counts the iterations of the default main context while it exists: a loop that
// spins shows up as a count in the thousands.
class iteration_counter_t {
public:
  iteration_counter_t() {
    static GSourceFuncs funcs = {&iteration_counter_t::prepare,
                                 &iteration_counter_t::check,
                                 &iteration_counter_t::dispatch,
                                 nullptr,
                                 nullptr,
                                 nullptr};
    source_ = g_source_new(&funcs, sizeof(counting_source_t));
    reinterpret_cast<counting_source_t*>(source_)->count = &count_;
    g_source_attach(source_, nullptr);
  }
  ~iteration_counter_t() {
    g_source_destroy(source_);
    g_source_unref(source_);
  }
  iteration_counter_t(const iteration_counter_t&) = delete;
  iteration_counter_t& operator=(const iteration_counter_t&) = delete;

  int count() const { return count_; }

private:
  struct counting_source_t {
    GSource base;
    int* count;
  };
  static gboolean prepare(GSource* source, gint* timeout) {
    ++*reinterpret_cast<counting_source_t*>(source)->count;
    *timeout = -1;
    return FALSE;
  }
  static gboolean check(GSource*) { return FALSE; }
  static gboolean dispatch(GSource*, GSourceFunc, gpointer) { return TRUE; }

  int count_ = 0;
  GSource* source_;
};

}  // namespace zu_test
