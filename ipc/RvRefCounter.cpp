/*
 * Keeps a count under one mutex with a condition that each change notifies. AddRef calls waiting
 * for room and closers waiting for a given count both wake and check again. The closing flag is
 * set or cleared by each Wait and TimedWait, and cleared by Reset.
 */
#include "ipc/RvRefCounter.h"

#include "base/RvDeadline.h"
#include "base/RvException.h"

#include <boost/thread/locks.hpp>

namespace ravlo {
namespace base {

RvRefCounter::RvRefCounter() : count_(0), closing_(false) {}

void RvRefCounter::AddRef(unsigned max) {
  boost::unique_lock<boost::mutex> lock(mutex_);
  // A closed counter refuses at once, before any wait for room.
  if (closing_) throw RvThreadCanceled("RefCounter");
  // A max of 0 means no limit.
  if (max != 0) {
    while (count_ >= max) {
      condition_.wait(lock);
      if (closing_) throw RvThreadCanceled("RefCounter");
    }
  }
  ++count_;
}

void RvRefCounter::Release() {
  boost::unique_lock<boost::mutex> lock(mutex_);
  // A Release with nothing counted is ignored.
  if (count_ != 0) --count_;
  // All waiters are woken, since both AddRef calls waiting for room and closers waiting for a
  // count sleep on this condition.
  condition_.notify_all();
}

// Must be called with the mutex held.
void RvRefCounter::SetClosing(bool close) {
  closing_ = close;
  // AddRef calls waiting for room must learn of the close now, not at the next Release.
  if (close) condition_.notify_all();
}

void RvRefCounter::Wait(unsigned value, bool close) {
  boost::unique_lock<boost::mutex> lock(mutex_);
  // Passing false here clears a flag set earlier.
  SetClosing(close);
  while (count_ != value) condition_.wait(lock);
}

bool RvRefCounter::TimedWait(RvDeadline const& deadline, unsigned value, bool close) {
  boost::unique_lock<boost::mutex> lock(mutex_);
  SetClosing(close);
  while (count_ != value) {
    if (deadline.IsInfinite()) {
      condition_.wait(lock);
    } else if (condition_.wait_until(lock, deadline.AsTimePoint()) == boost::cv_status::timeout) {
      // At the time-out the count is checked once more, so a count reached just at the deadline
      // still gives true.
      return count_ == value;
    }
  }
  return true;
}

void RvRefCounter::Reset() {
  boost::unique_lock<boost::mutex> lock(mutex_);
  count_ = 0;
  closing_ = false;
}

unsigned RvRefCounter::Value() const {
  boost::unique_lock<boost::mutex> lock(mutex_);
  return count_;
}

}  // namespace base
}  // namespace ravlo
