/*
 * Measures scan progress as a ratio: a detached worker counts every object under the held paths
 * into total, and the caller adds finished work into done. The impl and each worker share one
 * shared_t through shared_ptr, so the counters outlive whichever side ends first. A generation
 * number, raised by stop() and by the destructor, marks a worker as stale; a stale worker stops
 * walking, adds nothing and records no folder. Paths are appended first, then calculate() takes a
 * snapshot of them.
 */
#include "scanner/progress.h"

#include "common/path_selector.h"
#include "common/zu_error.h"
#include "common/zu_log.h"
#include "common/zu_signals.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zu {

namespace {

// What the GTK thread and the workers share. A worker counts for one generation; a stop
// starts a new one, so a worker of an older generation adds nothing and stops at its
// next object.
struct shared_t {
  mutable std::mutex mutex;
  double total = 0;
  double done = 0;
  unsigned generation = 0;
  // Raised by calculate() before the thread starts and lowered by the worker as its last step, so
  // stop() leaves it alone and counting() stays true until stale workers really exit.
  int workers = 0;  // running workers, of any generation
  // The folders the current generation's walk could not open, each once, as met.
  std::vector<std::string> unreadable;

  bool current(unsigned gen) const {
    std::lock_guard<std::mutex> lock(mutex);
    return generation == gen;
  }
};

struct dir_closer {
  void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

bool recursive_dir(const std::string& path, const std::function<bool(const std::string&)>& visitor,
                   const std::function<void(const std::string&)>& unreadable) {
  if (path.empty()) throw zu_error_t("", "invalid argument");
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) throw zu_error_t("", "lstat(" + path + ")", errno);
  try {
    if (!visitor(path)) return false;
  } catch (const std::exception& e) {
    log_at(level_verbose, e.what());
  }
  if (!S_ISDIR(st.st_mode)) return true;
  std::unique_ptr<DIR, dir_closer> dir(opendir(path.c_str()));
  if (!dir) {
    // Saved before the callback, which may change errno, so the thrown error reports the opendir
    // failure itself.
    int const error = errno;
    if (unreadable) unreadable(path);
    throw zu_error_t("", "opendir(" + path + ")", error);
  }
  while (struct dirent* entry = readdir(dir.get())) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    char child[4096];
    std::snprintf(child, sizeof child, "%s/%s", path.c_str(), entry->d_name);
    try {
      if (!recursive_dir(child, visitor, unreadable)) break;
    } catch (const std::exception& e) {
      log_at(level_verbose, e.what());
    }
  }
  return true;
}

class progress_t::impl {
public:
  impl() : shared(std::make_shared<shared_t>()) {}
  ~impl() {
    std::lock_guard<std::mutex> lock(shared->mutex);
    ++shared->generation;  // a running worker stops at its next object
  }

  static void calculate(std::shared_ptr<shared_t> shared, unsigned gen, std::vector<std::string> paths);

  std::shared_ptr<shared_t> shared;
  path_selector_templ<std::vector> paths;
};

void progress_t::impl::calculate(std::shared_ptr<shared_t> shared, unsigned gen, std::vector<std::string> paths) {
  try {
    signals::block_all();
    for (const std::string& path : paths) {
      if (!shared->current(gen)) break;
      try {
        double count = 0;
        recursive_dir(
            path,
            [&](const std::string&) {
              // Checked at every object, so a stop takes effect at the next object rather than at
              // the end of a path.
              if (!shared->current(gen)) return false;
              ++count;
              return true;
            },
            [&](const std::string& folder) {
              std::lock_guard<std::mutex> lock(shared->mutex);
              if (shared->generation == gen) shared->unreadable.push_back(folder);
            });
        // A path's count is added whole or not at all. Example: stop() runs halfway through a
        // 120-object path; the 60 counted so far are dropped, and total stays as stop() left it.
        std::lock_guard<std::mutex> lock(shared->mutex);
        if (shared->generation != gen) break;
        shared->total += count;
      } catch (const std::exception& e) {
        // Also reached when the path itself cannot be examined or opened; what was counted for it
        // is then lost.
        log_at(level_alert, e.what());
      }
    }
    double total;
    {
      std::lock_guard<std::mutex> lock(shared->mutex);
      total = shared->total;
    }
    log_at(level_verbose, "total size: " + std::to_string(total));
  } catch (const std::exception& e) {
    log_at(level_alert, e.what());
  } catch (...) {
    log_at(level_alert, "progress: unknown exception");
  }
  // Outside the try, so the worker always unregisters, whatever was thrown.
  std::lock_guard<std::mutex> lock(shared->mutex);
  --shared->workers;
}

progress_t::progress_t() : impl_(new impl) {}

progress_t::~progress_t() = default;

void progress_t::append(const std::string& path) { impl_->paths.add_path(path); }

void progress_t::calculate() {
  // A copy, so a later append() or stop() does not change what this worker walks.
  std::vector<std::string> const paths = impl_->paths.get_store();
  unsigned gen;
  {
    // The generation is read and the worker registered under one lock, so counting() is already
    // true when this returns.
    std::lock_guard<std::mutex> lock(impl_->shared->mutex);
    gen = impl_->shared->generation;
    ++impl_->shared->workers;
  }
  try {
    std::thread(&impl::calculate, impl_->shared, gen, paths).detach();
  } catch (...) {
    std::lock_guard<std::mutex> lock(impl_->shared->mutex);
    --impl_->shared->workers;
    throw;
  }
}

void progress_t::subtract(double amount) {
  std::lock_guard<std::mutex> lock(impl_->shared->mutex);
  impl_->shared->done += amount;
}

double progress_t::progress() const {
  std::lock_guard<std::mutex> lock(impl_->shared->mutex);
  if (impl_->shared->total == 0) return 0;
  // The first record comes before anything sensible can be said.
  double const done = impl_->shared->done == 1.0 ? 0 : impl_->shared->done;
  // Example: total 200 and done 51 give 0.255; done above total is clamped to 1.
  double const fraction = done / impl_->shared->total;
  return fraction > 1 ? 1 : (fraction < 0 ? 0 : fraction);
}

std::vector<std::string> progress_t::unreadable() const {
  std::lock_guard<std::mutex> lock(impl_->shared->mutex);
  return impl_->shared->unreadable;
}

bool progress_t::counting() const {
  std::lock_guard<std::mutex> lock(impl_->shared->mutex);
  return impl_->shared->workers > 0;
}

void progress_t::stop() {
  {
    std::lock_guard<std::mutex> lock(impl_->shared->mutex);
    // Raised first so that a running worker drops its partial count; workers is left alone.
    ++impl_->shared->generation;
    impl_->shared->total = 0;
    impl_->shared->done = 0;
    impl_->shared->unreadable.clear();
  }
  impl_->paths.clear();
}

}  // namespace zu
