#pragma once
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>

namespace ravlo {
namespace base {

class RvDeadline;

// Counts the exchanges in flight on a session, or the connections a pool has handed out, and
// lets a closer wait for the count to drop. Once a wait sets the closing flag, every later and
// every waiting AddRef throws RvThreadCanceled("RefCounter"). Any thread may call any operation;
// each holds the counter's own mutex, which is never held across other code.
class RvRefCounter {
public:
  RvRefCounter();
  RvRefCounter(RvRefCounter const&) = delete;
  RvRefCounter& operator=(RvRefCounter const&) = delete;

  // Counts one more; with `max` not 0, first waits while `max` are counted.
  void AddRef(unsigned max);
  // Counts one less (never below 0) and wakes every waiter.
  void Release();
  // Stores the closing flag, then waits until exactly `value` are counted.
  void Wait(unsigned value, bool close);
  // As Wait, but gives up at the deadline's moment: false when it passed first.
  bool TimedWait(RvDeadline const& deadline, unsigned value, bool close);
  // Count 0 and the flag cleared; wakes nobody.
  void Reset();
  unsigned Value() const;

private:
  void SetClosing(bool close);

  boost::condition_variable_any condition_;
  mutable boost::mutex mutex_;
  unsigned count_;
  bool closing_;
};

}  // namespace base
}  // namespace ravlo
