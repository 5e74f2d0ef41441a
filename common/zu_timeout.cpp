#include "common/zu_timeout.h"

#include "common/zu_sync.h"

#include <boost/weak_ptr.hpp>
#include <glib.h>

#include <mutex>

namespace zu {

class zu_timeout_t::impl {
public:
  impl() = default;
  ~impl() { stop(); }
  impl(const impl&) = delete;
  impl& operator=(const impl&) = delete;

  // Returns the generation a queued start_async must still find to go ahead.
  unsigned long store(unsigned long period_ms, timeout_type type) {
    std::lock_guard<std::mutex> guard(lock_);
    period_ = period_ms;
    type_ = type;
    return ++generation_;
  }

  // GTK thread. The source refers to the state weakly: its callback may already be on
  // its way on the GTK thread when another thread drops the last share.
  void start_async(const boost::shared_ptr<impl>& self, unsigned long generation) {
    std::lock_guard<std::mutex> guard(lock_);
    if (generation != generation_) return;  // stopped or started again meanwhile
    remove_source();
    guint const period = period_ > G_MAXUINT ? G_MAXUINT : static_cast<guint>(period_);
    source_id_ = g_timeout_add_full(G_PRIORITY_DEFAULT, period, &impl::timeout_cb, new boost::weak_ptr<impl>(self),
                                    &impl::free_weak);
  }

  void stop() {
    std::lock_guard<std::mutex> guard(lock_);
    ++generation_;
    remove_source();
  }

  bool active() const {
    std::lock_guard<std::mutex> guard(lock_);
    return source_id_ != 0;
  }

  static gboolean timeout_cb(gpointer data);
  static void free_weak(gpointer data) { delete static_cast<boost::weak_ptr<impl>*>(data); }

  signal_t signal;

private:
  void remove_source() {
    if (source_id_ != 0) g_source_remove(source_id_);
    source_id_ = 0;
  }

  // Whether the expiring source is still this timer's own, and if not (stopped by a
  // slot, or one-shot), forget it so that it is removed exactly once.
  bool keep_source(guint expiring) {
    std::lock_guard<std::mutex> guard(lock_);
    if (source_id_ != expiring) return false;
    if (type_ == periodic) return true;
    source_id_ = 0;
    return false;
  }

  mutable std::mutex lock_;  // guards everything below; never held while slots run
  unsigned long period_ = 0;
  timeout_type type_ = one_shot;
  guint source_id_ = 0;
  unsigned long generation_ = 0;
};

gboolean zu_timeout_t::impl::timeout_cb(gpointer data) {
  // Strong while the slots run: one of them may drop the timer's last share.
  boost::shared_ptr<impl> state = static_cast<boost::weak_ptr<impl>*>(data)->lock();
  if (!state) return FALSE;
  guint const expiring = g_source_get_id(g_main_current_source());
  try {
    state->signal();
  } catch (...) {
    // A slot's exception must not unwind through GLib; slots catch their own.
  }
  return state->keep_source(expiring) ? TRUE : FALSE;
}

zu_timeout_t::zu_timeout_t() : impl_(new impl), timeout_signal(impl_->signal) {}

zu_timeout_t::~zu_timeout_t() = default;

void zu_timeout_t::start(unsigned long period_ms, timeout_type type) {
  unsigned long const generation = impl_->store(period_ms, type);
  boost::weak_ptr<impl> weak = impl_;
  zu_sync_t(
      [weak, generation] {
        if (boost::shared_ptr<impl> state = weak.lock()) state->start_async(state, generation);
      },
      0);
}

void zu_timeout_t::stop() { impl_->stop(); }

bool zu_timeout_t::active() const { return impl_->active(); }

}  // namespace zu
