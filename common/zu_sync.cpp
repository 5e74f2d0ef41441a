#include "common/zu_sync.h"

#include "common/guarded.h"
#include "common/unique_fd.h"
#include "common/zu_error.h"
#include "common/zu_log.h"
#include "common/zu_mutex.h"

#include <fcntl.h>
#include <glib.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace zu {

namespace {

pthread_mutex_t main_gtk_thread_mutex = PTHREAD_MUTEX_INITIALIZER;
// Held by the dispatch only; its per-thread flag tells the source that the GTK thread
// is inside a dispatch (in a nested main loop started by a running function).
mutex_wrapper_t sync_main_gtk_thread(main_gtk_thread_mutex);

// Above zero while the thread is inside an acknowledged scope or runs an acknowledged
// hand-over.
thread_local int acknowledged_depth = 0;

struct item_t {
  boost::function<void()> function;
  long when;
  bool acknowledged;  // carries a result a client was told is taken; see run_acknowledged
};

typedef std::chrono::steady_clock::time_point deadline_t;

// The process-wide hand-over source: a queue, a wake-up pipe and a GLib source that
// watches the pipe on the default main context. Made once, never destroyed.
class handover_t {
public:
  handover_t();
  handover_t(const handover_t&) = delete;
  handover_t& operator=(const handover_t&) = delete;

  void attach();
  void push(const boost::function<void()>& function, long when);
  // One byte tells the GTK thread to look at the queue. Both ends are non-blocking: a
  // full pipe already holds enough wake-ups, so a producer never waits on the GTK thread.
  void wake() noexcept {
    char const zero = 0;
    ssize_t const written = write(write_fd_.get(), &zero, 1);
    (void)written;
  }

  static gboolean prepare_cb(GSource* source, gint* timeout);
  static gboolean check_cb(GSource* source);
  static gboolean dispatch_cb(GSource* source, GSourceFunc callback, gpointer data);

  bool run_acknowledged(deadline_t deadline);

private:
  enum class walk_t { due, acknowledged };

  void drain() noexcept;
  bool run_items(walk_t walk, deadline_t deadline);

  unique_fd read_fd_;
  unique_fd write_fd_;
  GPollFD poll_ = {};
  std::list<item_t> queue_;
  std::mutex lock_;  // guards queue_ only; never held while a function runs
  GSource* source_ = nullptr;
};

GSourceFuncs source_funcs = {
    &handover_t::prepare_cb, &handover_t::check_cb, &handover_t::dispatch_cb, nullptr, nullptr, nullptr};

std::atomic<handover_t*> the_handover{nullptr};
std::mutex making_lock;

handover_t& handover() {
  handover_t* made = the_handover.load(std::memory_order_acquire);
  if (made != nullptr) return *made;
  // Not std::call_once: a failed first attempt must leave the way open for a retry.
  std::lock_guard<std::mutex> guard(making_lock);
  made = the_handover.load(std::memory_order_relaxed);
  if (made == nullptr) {
    made = new handover_t();
    the_handover.store(made, std::memory_order_release);
    made->attach();
  }
  return *made;
}

void wake_handover() noexcept {
  handover_t* made = the_handover.load(std::memory_order_acquire);
  if (made != nullptr) made->wake();
}

// Milliseconds from now until the start of second `when`, by the wall clock.
guint delay_until(long when) {
  gint64 const now_us = g_get_real_time();
  gint64 const due_us = static_cast<gint64>(when) * G_USEC_PER_SEC;
  gint64 const ms = (due_us - now_us + 999) / 1000;
  if (ms < 0) return 0;
  if (ms > static_cast<gint64>(G_MAXUINT)) return G_MAXUINT;
  return static_cast<guint>(ms);
}

// Wakes the GTK thread at a delayed function's due time. The monotonic timer and the
// wall clock may disagree slightly (or the delay was capped): then it waits again
// rather than wake too early and leave the function stranded.
gboolean due_cb(gpointer data) {
  long const when = static_cast<long>(reinterpret_cast<std::intptr_t>(data));
  if (when <= static_cast<long>(std::time(nullptr))) {
    wake_handover();
  } else {
    g_timeout_add(delay_until(when), &due_cb, data);
  }
  return FALSE;
}

handover_t::handover_t() {
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) throw zu_error_t("", "cannot create pipe", errno);
  read_fd_.reset(fds[0]);
  write_fd_.reset(fds[1]);
  source_ = g_source_new(&source_funcs, sizeof(GSource));
  if (source_ == nullptr) {
    // The members close both ends as the construction fails.
    throw zu_error_t("", "failed to initialize listener of server events");
  }
  poll_.fd = read_fd_.get();
  poll_.events = G_IO_IN;
  poll_.revents = 0;
}

void handover_t::attach() {
  g_source_set_priority(source_, G_PRIORITY_DEFAULT);
  g_source_set_can_recurse(source_, TRUE);
  g_source_add_poll(source_, &poll_);
  g_source_attach(source_, nullptr);
}

void handover_t::push(const boost::function<void()>& function, long when) {
  long const now = static_cast<long>(std::time(nullptr));
  // A delayed function is a reaction to something, never a result itself.
  bool const acknowledged = acknowledged_depth > 0 && when <= now;
  {
    std::lock_guard<std::mutex> guard(lock_);
    queue_.push_back(item_t{function, when, acknowledged});
  }
  if (when > now) {
    g_timeout_add(delay_until(when), &due_cb, reinterpret_cast<gpointer>(static_cast<std::intptr_t>(when)));
  } else {
    wake();
  }
}

gboolean handover_t::prepare_cb(GSource*, gint* timeout) {
  *timeout = -1;  // only the pipe wakes this source
  return FALSE;
}

gboolean handover_t::check_cb(GSource*) {
  handover_t* self = the_handover.load(std::memory_order_acquire);
  if (self == nullptr || sync_main_gtk_thread.is_locked()) return FALSE;
  if ((self->poll_.revents & G_IO_IN) == 0) return FALSE;
  // One dispatch runs everything due, so every pending byte is used up here.
  self->drain();
  return TRUE;
}

void handover_t::drain() noexcept {
  char bytes[256];
  for (;;) {
    ssize_t const got = read(read_fd_.get(), bytes, sizeof bytes);
    if (got > 0) continue;
    if (got < 0 && errno == EINTR) continue;
    break;
  }
}

// While functions run, the pipe is out of the poll: a nested main loop would otherwise
// wake at once, again and again, for bytes it must leave alone.
class poll_pause_t {
public:
  poll_pause_t(GSource* source, GPollFD* poll) : source_(source), poll_(poll) { g_source_remove_poll(source_, poll_); }
  ~poll_pause_t() {
    poll_->revents = 0;
    g_source_add_poll(source_, poll_);
  }
  poll_pause_t(const poll_pause_t&) = delete;
  poll_pause_t& operator=(const poll_pause_t&) = delete;

private:
  GSource* source_;
  GPollFD* poll_;
};

gboolean handover_t::dispatch_cb(GSource* source, GSourceFunc, gpointer) {
  handover_t* self = the_handover.load(std::memory_order_acquire);
  if (self == nullptr || sync_main_gtk_thread.is_locked()) return TRUE;
  try {
    mutex_block_t block(sync_main_gtk_thread, "sync_main_gtk_thread", __FILE__, __LINE__);
    poll_pause_t pause(source, &self->poll_);
    self->run_items(walk_t::due, deadline_t::max());
  } catch (...) {
    // Nothing a function throws gets here; what is left cannot be reported usefully.
  }
  return TRUE;
}

bool handover_t::run_acknowledged(deadline_t deadline) {
  // From inside a running hand-over the dispatch already holds the mutex and has the
  // pipe out of the poll; its own item has an empty function by now and is skipped.
  if (sync_main_gtk_thread.is_locked()) return run_items(walk_t::acknowledged, deadline);
  mutex_block_t block(sync_main_gtk_thread, "sync_main_gtk_thread", __FILE__, __LINE__);
  poll_pause_t pause(source_, &poll_);
  return run_items(walk_t::acknowledged, deadline);
}

// Runs the functions the walk picks, from the head to the tail (including what is
// queued meanwhile), and removes them. Returns false when it stopped at the deadline.
bool handover_t::run_items(walk_t walk, deadline_t deadline) {
  std::unique_lock<std::mutex> guard(lock_);
  auto it = queue_.begin();
  while (it != queue_.end()) {
    bool const picked = walk == walk_t::due ? it->when <= static_cast<long>(std::time(nullptr))
                                            : it->acknowledged && !it->function.empty();
    if (!picked) {
      ++it;
      continue;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    boost::function<void()> function;
    function.swap(it->function);
    std::optional<zu_sync_t::acknowledged_scope_t> acknowledged;
    if (it->acknowledged) acknowledged.emplace();
    guard.unlock();
    guarded("hand-over", [&] { function(); });
    // What the function captured is released before the lock is taken again: a
    // destructor may well hand something over itself.
    function.clear();
    acknowledged.reset();
    guard.lock();
    // Only this thread removes items, and a list keeps `it` valid across pushes.
    it = queue_.erase(it);
  }
  return true;
}

}  // namespace

zu_sync_t::zu_sync_t(const boost::function<void()>& function, long when) { handover().push(function, when); }

namespace {

// Set once, by prepare() on the GTK thread; read from any thread.
std::atomic<std::thread::id> gtk_thread{std::thread::id()};

}  // namespace

void zu_sync_t::prepare() {
  handover();
  gtk_thread.store(std::this_thread::get_id());
}

bool zu_sync_t::on_gtk_thread() {
  const std::thread::id recorded = gtk_thread.load();
  return recorded == std::thread::id() || recorded == std::this_thread::get_id();
}

void check_gtk_thread(const char* where) {
#ifndef NDEBUG
  if (zu_sync_t::on_gtk_thread()) return;
  std::fprintf(stderr, "%s: GTK touched off the GTK thread\n", where);
  std::abort();
#else
  (void)where;
#endif
}

zu_sync_t::acknowledged_scope_t::acknowledged_scope_t() { ++acknowledged_depth; }

zu_sync_t::acknowledged_scope_t::~acknowledged_scope_t() { --acknowledged_depth; }

bool zu_sync_t::run_acknowledged(std::chrono::milliseconds bound) {
  handover_t* made = the_handover.load(std::memory_order_acquire);
  if (made == nullptr) return true;  // nothing was ever handed over
  if (made->run_acknowledged(std::chrono::steady_clock::now() + bound)) return true;
  log_at(level_alert, "acknowledged results left undelivered after " + std::to_string(bound.count()) + " ms");
  return false;
}

}  // namespace zu
