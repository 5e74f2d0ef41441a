#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ravlo {
namespace ipc {
class RvServerSession;
}
}  // namespace ravlo

namespace zu_test {

// Serves a server session on a few threads of its own, each running Execute in short
// slices until stop, and keeps what the slices threw other than their idle ends. The
// session stays the caller's and must outlive the threads (stop, or the destructor).
class server_threads_t {
public:
  server_threads_t(ravlo::ipc::RvServerSession& session, int threads);
  ~server_threads_t() { stop(); }
  server_threads_t(const server_threads_t&) = delete;
  server_threads_t& operator=(const server_threads_t&) = delete;

  // Ends the threads. A thread of a pool that waits in an accept leaves only when a peer
  // comes: `nudge` is then called until every thread has left its slice.
  void stop(const std::function<void()>& nudge = std::function<void()>());
  std::vector<std::string> failures() const;

private:
  void serve();

  ravlo::ipc::RvServerSession& session_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> running_{0};
  std::vector<std::thread> threads_;
  mutable std::mutex failures_mutex_;
  std::vector<std::string> failures_;
};

}  // namespace zu_test
