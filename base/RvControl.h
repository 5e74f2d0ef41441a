#pragma once
#include <boost/thread/mutex.hpp>

#include <cstddef>
#include <deque>
#include <string>

namespace ravlo {
namespace base {

// A named queue of command codes for one worker thread, paired with a self-pipe whose read end
// is readable exactly while commands are pending, so the worker can wait for commands and
// sockets in one readiness call. Any thread queues with SetCtl; the worker takes commands with
// GetCtl; the owner clears the queue and destroys it after the worker has stopped using it.
class RvControl {
public:
  explicit RvControl(std::string const& name);  // throws RvSystemError when no pipe can be made
  ~RvControl();
  RvControl(RvControl const&) = delete;
  RvControl& operator=(RvControl const&) = delete;

  // The pipe's read end, for the worker's readiness set.
  int ReadHandle() const;
  // Queues `command` unless it equals the newest queued one; never blocks on a full pipe.
  bool SetCtl(unsigned int const& command);
  // The oldest command; throws RvThreadCanceled when none is pending.
  unsigned int GetCtl();
  // Discards every pending command.
  void Clear();

private:
  unsigned int GetCtl_();  // called with the mutex held

  int read_fd_;
  int write_fd_;
  std::string name_;
  std::deque<unsigned int> queue_;  // oldest first
  // Bytes in the pipe: one per queued command, except while the pipe is full. The pipe then
  // already signals pending commands, so the commands beyond its capacity wait without one.
  std::size_t pipe_bytes_;
  boost::mutex mutex_;  // guards the queue, the byte count and the pipe's contents together
};

}  // namespace base
}  // namespace ravlo
