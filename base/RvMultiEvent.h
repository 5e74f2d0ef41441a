#pragma once
#include <boost/any.hpp>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace ravlo {
namespace base {

class RvDeadline;

// Id 0: no event (an empty slot). Id 1: what every waiter receives when the event is destroyed.
extern std::pair<unsigned int, boost::any> const kEventNone;
extern std::pair<unsigned int, boost::any> const kEventStop;
extern boost::any const kEventEmptyArg;

// A named event that hands (id, value) notifications between threads: Set posts one for a
// single waiter, Broadcast one that every thread waiting while it is posted takes once. Waits
// end at a deadline, optionally only for ids in a set. Any thread may post and wait. The owner
// destroys the event only when no thread is about to call it; destruction releases every
// blocked waiter with kEventStop and returns once they have all left the event.
class RvMultiEvent {
public:
  explicit RvMultiEvent(char const* name);
  explicit RvMultiEvent(std::string const& name);
  ~RvMultiEvent();
  RvMultiEvent(RvMultiEvent const&) = delete;
  RvMultiEvent& operator=(RvMultiEvent const&) = delete;

  // Replaces the single slot (an unclaimed event is lost); id 0 empties it.
  void Set(std::pair<unsigned int, boost::any> const& event);
  // Replaces the broadcast slot; every thread takes the new event once. Id 0 disables it.
  void Broadcast(std::pair<unsigned int, boost::any> const& event);
  // Throw RvTimedOut when the deadline passes first; return kEventStop when the event is
  // being destroyed. The deadline is used as it is, not copied.
  std::pair<unsigned int, boost::any> TimedWait(RvDeadline const& deadline);
  std::pair<unsigned int, boost::any> TimedWait(std::set<unsigned int> const& ids, RvDeadline const& deadline);

private:
  friend class RvMultiEventProbe;  // lets tests see how many threads are blocked

  std::pair<unsigned int, boost::any> doTimedWait(std::set<unsigned int> const* ids, RvDeadline const& deadline);
  bool SingleMatches(std::set<unsigned int> const* ids) const;
  bool BroadcastMatches(std::set<unsigned int> const* ids) const;

  std::pair<unsigned int, boost::any> single_;
  unsigned int waiters_;  // threads blocked in a wait right now
  // Of those, the ones that wait for a set of ids only: while there is none, any waiter takes
  // a Set event, so waking one of them is enough.
  unsigned int choosy_waiters_ = 0;
  // The standard primitives: a wake-up of Boost's condition passes through a second, internal
  // mutex that the woken thread then finds taken, which costs a context switch per event.
  std::mutex mutex_;  // guards every field
  std::condition_variable cond_;
  bool destroying_;
  std::condition_variable released_;  // the destructor waits on it for the last waiter
  std::string name_;
  std::pair<unsigned int, boost::any> broadcast_;
  // Threads that took the broadcast slot's event, by a serial number given to each thread once
  // per process: thread ids are reused after a thread ends, and a new thread that inherited
  // one would be refused the broadcast.
  std::set<std::uint64_t> receivers_;
};

}  // namespace base
}  // namespace ravlo
