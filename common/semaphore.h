#pragma once

#include <boost/noncopyable.hpp>

namespace dazuko {

// A System V semaphore set of one semaphore used as a two-state lock (1 free, 0 held).
// A child-process start makes a private set, takes it before fork and removes it once
// the child's exit handler is registered; the child waits at the set until then.
// One object is used by one thread; the held flag only guards this object against
// taking or releasing twice and is copied into a forked child with the object.
class semaphore_t : private boost::noncopyable {
public:
  // semget(key, 1, flags), then sets the value to 1. Throws std::logic_error "semget:..."
  semaphore_t(int key, int flags);
  // Removes the set, then releases; never throws.
  virtual ~semaphore_t();

  // Takes the lock, waiting while it is held elsewhere; at once when this object holds it.
  // Throws std::logic_error "lock:semop:..." (also when a signal interrupts the wait).
  void lock();
  // Releases the lock when this object holds it. Throws std::logic_error "unlock:semop:...".
  void unlock();

  // The set id, for a forked child that waits at the set without touching the object.
  int set_id() const noexcept { return set_id_; }
  bool held() const noexcept { return held_; }

private:
  int key_;
  int flags_;
  int set_id_ = 0;
  bool held_ = false;
};

}  // namespace dazuko
