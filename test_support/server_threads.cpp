/*
 * Runs Execute on a caller's server session from several threads in 100 ms slices until stop sets
 * the shared stopping flag. The threads collect the text of unexpected exceptions under a mutex.
 * stop may call a nudge until the running count reaches zero, then joins and clears the threads,
 * so a later stop or the destructor returns at once.
 */
#include "test_support/server_threads.h"

#include "base/RvDeadline.h"
#include "base/RvException.h"
#include "base/RvTimeout.h"
#include "ipc/RvServerSession.h"
#include "test_support/wait_until.h"

#include <exception>

namespace zu_test {

using ravlo::base::RvDeadline;
using ravlo::base::RvTimeout;

server_threads_t::server_threads_t(ravlo::ipc::RvServerSession& session, int threads) : session_(session) {
  for (int i = 0; i < threads; ++i) {
    // running_ is raised before the thread exists, so stop cannot see zero while a thread has yet
    // to begin.
    ++running_;
    threads_.emplace_back([this] { serve(); });
  }
}

void server_threads_t::serve() {
  while (!stopping_) {
    try {
      // The short deadline bounds how long a thread stays in one slice after stopping_ is set,
      // unless the session blocks it elsewhere.
      session_.Execute(nullptr, RvDeadline(RvTimeout(100, RvTimeout::MILLISECONDS)));
    } catch (const ravlo::base::RvThreadCanceled&) {
      // A slice without a request, or the session closing.
    } catch (const std::exception& e) {
      std::lock_guard<std::mutex> lock(failures_mutex_);
      failures_.push_back(e.what());
    }
  }
  --running_;
}

void server_threads_t::stop(const std::function<void()>& nudge) {
  // An empty list means stop already ran, as when the destructor follows an explicit stop.
  if (threads_.empty()) return;
  stopping_ = true;
  if (nudge) {
    wait_until([&] {
      if (running_ == 0) return true;
      nudge();
      return running_ == 0;
    });
  }
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

std::vector<std::string> server_threads_t::failures() const {
  std::lock_guard<std::mutex> lock(failures_mutex_);
  return failures_;
}

}  // namespace zu_test
