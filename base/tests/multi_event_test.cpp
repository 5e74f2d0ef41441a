#include "base/RvMultiEvent.h"

#include "base/RvDeadline.h"
#include "base/RvException.h"
#include "base/RvTime.h"
#include "base/RvTimeout.h"

#include <boost/any.hpp>
#include <boost/chrono.hpp>
#include <boost/thread/thread.hpp>

#include <gtest/gtest.h>

#include <mutex>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ravlo {
namespace base {

// Reads how many threads are blocked in a wait, so tests post only once their waiters block.
class RvMultiEventProbe {
public:
  static unsigned int waiters(RvMultiEvent& event) {
    std::lock_guard<std::mutex> lock(event.mutex_);
    return event.waiters_;
  }
};

}  // namespace base
}  // namespace ravlo

using namespace ravlo::base;

namespace {

RvTimeout ms(int value) { return RvTimeout(value, RvTimeout::MILLISECONDS); }

std::pair<unsigned int, boost::any> event(unsigned int id, int value) { return {id, boost::any(value)}; }

// What one wait ended with.
struct outcome_t {
  unsigned int id = 0;
  int value = -1;
  bool timed_out = false;
};

outcome_t wait_on(RvMultiEvent& ev, std::set<unsigned int> const* ids, RvDeadline const& deadline) {
  outcome_t out;
  try {
    std::pair<unsigned int, boost::any> const got = ids ? ev.TimedWait(*ids, deadline) : ev.TimedWait(deadline);
    out.id = got.first;
    out.value = boost::any_cast<int>(got.second);
  } catch (RvTimedOut const&) {
    out.timed_out = true;
  }
  return out;
}

outcome_t wait_on(RvMultiEvent& ev, RvTimeout const& timeout) { return wait_on(ev, nullptr, RvDeadline(timeout)); }

// Waits (bounded) until `count` threads are blocked on the event.
bool blocked(RvMultiEvent& ev, unsigned int count) {
  RvDeadline const limit(ms(10000));
  while (RvMultiEventProbe::waiters(ev) != count) {
    if (limit < RvTime()) return false;
    boost::this_thread::sleep_for(boost::chrono::milliseconds(1));
  }
  return true;
}

// A thread running one or more waits on an event and keeping what they returned.
class waiter_t {
public:
  waiter_t(RvMultiEvent& ev, std::set<unsigned int> ids, bool use_ids, RvTimeout first, int extra_waits = 0,
           RvTimeout extra = ms(100))
      : thread_([this, &ev, ids, use_ids, first, extra_waits, extra] {
          results_.push_back(wait_on(ev, use_ids ? &ids : nullptr, RvDeadline(first)));
          for (int i = 0; i < extra_waits; ++i)
            results_.push_back(wait_on(ev, use_ids ? &ids : nullptr, RvDeadline(extra)));
        }) {}
  ~waiter_t() {
    if (thread_.joinable()) thread_.join();
  }
  bool joined_within(int millis) {
    return !thread_.joinable() || thread_.try_join_for(boost::chrono::milliseconds(millis));
  }
  std::vector<outcome_t> const& results() const { return results_; }

private:
  std::vector<outcome_t> results_;
  boost::thread thread_;
};

TEST(RvMultiEvent, SetBeforeAnyWaitIsTakenOnce) {
  RvMultiEvent ev("probe");
  ev.Set(event(0x103, 7));
  outcome_t const first = wait_on(ev, kTimeoutInfinite);
  EXPECT_EQ(first.id, 0x103u);
  EXPECT_EQ(first.value, 7);
  EXPECT_TRUE(wait_on(ev, ms(50)).timed_out);
}

TEST(RvMultiEvent, LaterSetReplacesAnUnclaimedOne) {
  RvMultiEvent ev(std::string("probe"));
  ev.Set(event(0x103, 1));
  ev.Set(event(0x104, 2));
  outcome_t const got = wait_on(ev, kTimeoutInfinite);
  EXPECT_EQ(got.id, 0x104u);
  EXPECT_EQ(got.value, 2);
  EXPECT_TRUE(wait_on(ev, ms(50)).timed_out);
}

TEST(RvMultiEvent, BroadcastReachesEveryWaiterOnceAndALateOne) {
  RvMultiEvent ev("probe");
  {
    std::vector<std::unique_ptr<waiter_t>> waiters;
    for (int i = 0; i < 3; ++i) waiters.emplace_back(new waiter_t(ev, {}, false, ms(10000), 1));
    ASSERT_TRUE(blocked(ev, 3));
    ev.Broadcast(event(0x101, 5));
    for (auto& w : waiters) {
      ASSERT_TRUE(w->joined_within(10000));
      ASSERT_EQ(w->results().size(), 2u);
      EXPECT_EQ(w->results()[0].id, 0x101u);
      EXPECT_EQ(w->results()[0].value, 5);
      EXPECT_TRUE(w->results()[1].timed_out) << "a thread took the same broadcast twice";
    }
  }
  waiter_t late(ev, {}, false, ms(10000), 1);
  ASSERT_TRUE(late.joined_within(10000));
  EXPECT_EQ(late.results()[0].id, 0x101u);
  EXPECT_TRUE(late.results()[1].timed_out);
}

TEST(RvMultiEvent, IdSetLeavesOtherEventsForOtherWaiters) {
  RvMultiEvent ev("probe");
  std::set<unsigned int> const only_102{0x102};
  ev.Set(event(0x103, 3));
  EXPECT_TRUE(wait_on(ev, &only_102, RvDeadline(ms(50))).timed_out);

  waiter_t picky(ev, {0x102}, true, ms(10000));
  ASSERT_TRUE(blocked(ev, 1));
  EXPECT_EQ(wait_on(ev, ms(0)).id, 0x103u);  // still in the slot
  ev.Set(event(0x102, 4));
  ASSERT_TRUE(picky.joined_within(10000));
  EXPECT_EQ(picky.results()[0].id, 0x102u);
  EXPECT_EQ(picky.results()[0].value, 4);
}

TEST(RvMultiEvent, BroadcastIsTakenBeforeTheSingleEvent) {
  RvMultiEvent ev("probe");
  ev.Set(event(0x103, 1));
  ev.Broadcast(event(0x101, 2));
  EXPECT_EQ(wait_on(ev, kTimeoutInfinite).id, 0x101u);
  EXPECT_EQ(wait_on(ev, kTimeoutInfinite).id, 0x103u);
  EXPECT_TRUE(wait_on(ev, ms(50)).timed_out);
}

TEST(RvMultiEvent, IdZeroIsNeverReceived) {
  RvMultiEvent ev("probe");
  ev.Set(event(0x103, 1));
  ev.Set(event(0, 2));
  EXPECT_TRUE(wait_on(ev, ms(50)).timed_out);
  ev.Broadcast(event(0x101, 3));
  ev.Broadcast(event(0, 4));
  EXPECT_TRUE(wait_on(ev, ms(50)).timed_out);
}

TEST(RvMultiEvent, TimesOutAtTheDeadline) {
  RvMultiEvent ev("probe");
  RvTime const start;
  RvDeadline const deadline(ms(100));
  try {
    ev.TimedWait(deadline);
    FAIL() << "no time-out";
  } catch (RvTimedOut const& e) {
    EXPECT_EQ(std::string(e.what()), "the 'probe' event: timed out (deadline=" + deadline.AsString() + ")");
  }
  RvTimeout const waited = RvTime() - start;
  EXPECT_TRUE(waited >= ms(100)) << waited.AsString();
  EXPECT_TRUE(waited < ms(5000)) << waited.AsString();
}

TEST(RvMultiEvent, PassedDeadlineTakesAPendingEventOrTimesOutAtOnce) {
  RvMultiEvent ev("probe");
  RvDeadline const spent(kTimeoutNowait);  // handed on by reference: keeps its moment
  ev.Set(event(0x103, 1));
  EXPECT_EQ(ev.TimedWait(spent).first, 0x103u);
  RvTime const start;
  EXPECT_THROW(ev.TimedWait(spent), RvTimedOut);
  EXPECT_TRUE(RvTime() - start < ms(1000));
}

// One Set must reach a waiter that accepts it even when others refuse it: a single wake-up
// spent on a refusing waiter would leave the event unclaimed until a deadline.
TEST(RvMultiEvent, SetWakesAWaiterThatAcceptsItAmongRefusingOnes) {
  RvMultiEvent ev("probe");
  std::vector<std::unique_ptr<waiter_t>> refusing;
  for (int i = 0; i < 4; ++i) refusing.emplace_back(new waiter_t(ev, {0x102, 1}, true, ms(30000)));
  waiter_t accepting(ev, {}, false, ms(30000));
  ASSERT_TRUE(blocked(ev, 5));

  ev.Set(event(0x103, 9));
  EXPECT_TRUE(accepting.joined_within(5000));
  ev.Broadcast(event(0x102, 1));
  for (auto& w : refusing) ASSERT_TRUE(w->joined_within(30000));
  ASSERT_TRUE(accepting.joined_within(30000));
  EXPECT_EQ(accepting.results()[0].id, 0x103u);
  EXPECT_EQ(accepting.results()[0].value, 9);
  for (auto& w : refusing) EXPECT_EQ(w->results()[0].id, 0x102u);
}

// Runs the event's destructor on a thread of its own, so a destructor that hangs fails the
// test instead of the whole run.
void destroy_within(std::unique_ptr<RvMultiEvent>& ev, int millis) {
  boost::thread destroyer([&ev] { ev.reset(); });
  if (!destroyer.try_join_for(boost::chrono::milliseconds(millis))) {
    ADD_FAILURE() << "the destructor did not return";
    std::abort();  // the blocked threads still use the event; nothing sound is left to do
  }
}

TEST(RvMultiEvent, DestructionReleasesEveryBlockedWaiter) {
  // Repeated: the destructor must not free anything a released waiter still touches.
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    std::unique_ptr<RvMultiEvent> ev(new RvMultiEvent("probe"));
    waiter_t any1(*ev, {}, false, kTimeoutInfinite);
    waiter_t any2(*ev, {}, false, kTimeoutInfinite);
    waiter_t with_stop(*ev, {0x102, 1}, true, kTimeoutInfinite);
    // Its id set lacks the stop event and it has no deadline: it must be released all the same.
    waiter_t without_stop(*ev, {0x102}, true, kTimeoutInfinite);
    ASSERT_TRUE(blocked(*ev, 4));

    destroy_within(ev, 10000);
    for (waiter_t* w : {&any1, &any2, &with_stop, &without_stop}) {
      ASSERT_TRUE(w->joined_within(10000));
      EXPECT_EQ(w->results()[0].id, 1u);
      EXPECT_FALSE(w->results()[0].timed_out);
    }
  }
}

TEST(RvMultiEvent, DestructionWithoutWaitersReturns) {
  std::unique_ptr<RvMultiEvent> ev(new RvMultiEvent("probe"));
  ev->Set(event(0x103, 1));
  destroy_within(ev, 10000);
}

}  // namespace
