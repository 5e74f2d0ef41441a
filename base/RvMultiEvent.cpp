#include "base/RvMultiEvent.h"

#include "base/RvDeadline.h"
#include "base/RvException.h"
#include "base/RvTime.h"
#include "base/detail/ipc_log.h"

#include <atomic>
#include <chrono>

namespace ravlo {
namespace base {

using detail::ipc_log;
using detail::ipc_log_enabled;

std::pair<unsigned int, boost::any> const kEventNone(0, boost::any(0));
std::pair<unsigned int, boost::any> const kEventStop(1, boost::any(0));
boost::any const kEventEmptyArg;

RvMultiEvent::RvMultiEvent(char const* name) : RvMultiEvent(std::string(name)) {}

RvMultiEvent::RvMultiEvent(std::string const& name)
    : single_(kEventNone), waiters_(0), destroying_(false), name_(name), broadcast_(kEventNone) {
  ipc_log(log4cxx::Level::DEBUG, "the '%s' event has been created", name_.c_str());
}

RvMultiEvent::~RvMultiEvent() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (waiters_ > 0) {
    ipc_log(log4cxx::Level::DEBUG, "the '%s' event was deleting (waiters=%u)...", name_.c_str(), waiters_);
    destroying_ = true;
    single_ = kEventStop;
    cond_.notify_all();
    // Every blocked waiter leaves on destruction whatever its id set, so this ends. Each
    // one lowers the count under the mutex as its last use of the event's fields.
    while (waiters_ > 0) released_.wait(lock);
  }
  ipc_log(log4cxx::Level::DEBUG, "the '%s' event has been deleted", name_.c_str());
}

void RvMultiEvent::Set(std::pair<unsigned int, boost::any> const& event) {
  bool one = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    single_ = event;
    // One taker is enough when every waiter takes any id; otherwise wake all: a single
    // wake-up could go to a waiter whose id set refuses the event, while a waiter that
    // accepts it sleeps on until its deadline. Waking all when one will do makes every
    // waiter run for each event.
    one = choosy_waiters_ == 0;
  }
  // Woken after the mutex is free, so the waiter does not run only to block on it.
  if (one) {
    cond_.notify_one();
  } else {
    cond_.notify_all();
  }
  ipc_log(log4cxx::Level::DEBUG, "the '%s' event has been set with value = 0x%x", name_.c_str(), event.first);
}

void RvMultiEvent::Broadcast(std::pair<unsigned int, boost::any> const& event) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    broadcast_ = event;
    receivers_.clear();
    cond_.notify_all();
  }
  ipc_log(log4cxx::Level::DEBUG, "the '%s' event has been broadcasted with value = 0x%x", name_.c_str(), event.first);
}

std::pair<unsigned int, boost::any> RvMultiEvent::TimedWait(RvDeadline const& deadline) {
  return doTimedWait(nullptr, deadline);
}

std::pair<unsigned int, boost::any> RvMultiEvent::TimedWait(std::set<unsigned int> const& ids,
                                                            RvDeadline const& deadline) {
  return doTimedWait(&ids, deadline);
}

namespace {

std::uint64_t this_thread_serial() {
  static std::atomic<std::uint64_t> next{1};
  thread_local std::uint64_t const serial = next++;
  return serial;
}

}  // namespace

bool RvMultiEvent::SingleMatches(std::set<unsigned int> const* ids) const {
  return single_.first != 0 && (ids == nullptr || ids->count(single_.first) != 0);
}

bool RvMultiEvent::BroadcastMatches(std::set<unsigned int> const* ids) const {
  return broadcast_.first != 0 && (ids == nullptr || ids->count(broadcast_.first) != 0) &&
         receivers_.count(this_thread_serial()) == 0;
}

namespace {

// The deadline on the standard clock the standard condition waits on; both count from the
// same epoch.
std::chrono::system_clock::time_point AsStdTimePoint(RvDeadline const& deadline) {
  boost::chrono::system_clock::time_point const at = deadline.AsTimePoint();
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(
          boost::chrono::duration_cast<boost::chrono::nanoseconds>(at.time_since_epoch()).count())));
}

// Counts the calling thread as blocked for the length of one condition wait, also when the
// wait is left by an exception (a thread interruption); tells a destructor when the last
// blocked thread has gone.
class blocked_scope_t {
public:
  blocked_scope_t(unsigned int& waiters, bool const& destroying, std::condition_variable& released)
      : waiters_(waiters), destroying_(destroying), released_(released) {
    ++waiters_;
  }
  ~blocked_scope_t() {
    if (--waiters_ == 0 && destroying_) released_.notify_all();
  }
  blocked_scope_t(blocked_scope_t const&) = delete;
  blocked_scope_t& operator=(blocked_scope_t const&) = delete;

private:
  unsigned int& waiters_;
  bool const& destroying_;
  std::condition_variable& released_;
};

// Counts a waiter that waits for a set of ids only, for the length of one condition wait.
class choosy_scope_t {
public:
  choosy_scope_t(unsigned int& choosy, bool counted) : choosy_(choosy), counted_(counted) {
    if (counted_) ++choosy_;
  }
  ~choosy_scope_t() {
    if (counted_) --choosy_;
  }
  choosy_scope_t(choosy_scope_t const&) = delete;
  choosy_scope_t& operator=(choosy_scope_t const&) = delete;

private:
  unsigned int& choosy_;
  bool counted_;
};

}  // namespace

std::pair<unsigned int, boost::any> RvMultiEvent::doTimedWait(std::set<unsigned int> const* ids,
                                                              RvDeadline const& deadline) {
  RvTime const start;
  std::unique_lock<std::mutex> lock(mutex_);
  if (destroying_) return kEventStop;

  bool timed_out = false;
  while (!destroying_ && !timed_out && !SingleMatches(ids) && !BroadcastMatches(ids)) {
    blocked_scope_t blocked(waiters_, destroying_, released_);
    choosy_scope_t choosy(choosy_waiters_, ids != nullptr);
    if (deadline.IsInfinite()) {
      cond_.wait(lock);
    } else if (cond_.wait_until(lock, AsStdTimePoint(deadline)) == std::cv_status::timeout) {
      timed_out = true;
    }
  }

  if (destroying_) return kEventStop;
  if (timed_out) {
    // This waiter may have been the one woken for a Set event just as its time ran out: the
    // event goes on to another waiter rather than waiting for the next one to come.
    if (single_.first != 0) cond_.notify_one();
    if (ipc_log_enabled(log4cxx::Level::DEBUG)) {
      ipc_log(log4cxx::Level::DEBUG, "the '%s' event has been timed out (wait for = %s)", name_.c_str(),
              (deadline - start).AsString().c_str());
    }
    throw RvTimedOut("the '" + name_ + "' event", deadline);
  }
  bool const broadcast = BroadcastMatches(ids);
  std::pair<unsigned int, boost::any> const& slot = broadcast ? broadcast_ : single_;
  ipc_log(log4cxx::Level::DEBUG, "the %s'%s' event has been received with value=0x%x", broadcast ? "broadcast" : "",
          name_.c_str(), slot.first);
  if (broadcast) {
    receivers_.insert(this_thread_serial());
    // A Set event this waiter was woken for as well goes on to another waiter.
    if (single_.first != 0) cond_.notify_one();
    return broadcast_;
  }
  std::pair<unsigned int, boost::any> event = single_;
  single_.first = 0;  // consumed; the value stays until the slot is overwritten
  return event;
}

}  // namespace base
}  // namespace ravlo
