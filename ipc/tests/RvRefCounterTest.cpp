#include "ipc/RvRefCounter.h"

#include "base/RvDeadline.h"
#include "base/RvException.h"
#include "base/RvTimeout.h"
#include "test_support/wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

using namespace ravlo::base;

namespace {

// Yields between checks: the threads waited for only need the processor.
bool WaitFor(const std::function<bool()>& done) {
  return zu_test::wait_until(done, std::chrono::seconds(10), [] { std::this_thread::yield(); });
}

// Holds true for the whole period: used only to show that a thread stays blocked.
template <class Predicate>
bool StaysTrue(Predicate condition, std::chrono::milliseconds period = std::chrono::milliseconds(100)) {
  auto const end = std::chrono::steady_clock::now() + period;
  while (std::chrono::steady_clock::now() < end) {
    if (!condition()) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(RvRefCounter, CountsAndNeverGoesBelowZero) {
  RvRefCounter counter;
  EXPECT_EQ(0u, counter.Value());
  counter.Release();
  EXPECT_EQ(0u, counter.Value());
  counter.AddRef(0);
  counter.AddRef(0);
  counter.AddRef(5);
  EXPECT_EQ(3u, counter.Value());
  counter.Release();
  EXPECT_EQ(2u, counter.Value());
}

TEST(RvRefCounter, AddRefWaitsForRoomBelowMax) {
  RvRefCounter counter;
  counter.AddRef(2);
  counter.AddRef(2);
  std::atomic<bool> added(false);
  std::thread third([&] {
    counter.AddRef(2);
    added = true;
  });
  EXPECT_TRUE(StaysTrue([&] { return !added; }));
  counter.Release();
  EXPECT_TRUE(WaitFor([&] { return added.load(); }));
  third.join();
  EXPECT_EQ(2u, counter.Value());
}

TEST(RvRefCounter, ClosingRefusesLaterAddRef) {
  RvRefCounter counter;
  counter.Wait(0, true);
  try {
    counter.AddRef(0);
    FAIL() << "no exception";
  } catch (RvThreadCanceled const& e) {
    EXPECT_STREQ("RefCounter: thread has been canceled", e.what());
  }
  EXPECT_EQ(0u, counter.Value());
  counter.Reset();
  counter.AddRef(0);
  EXPECT_EQ(1u, counter.Value());
}

// A close while an AddRef waits for room: the waiter throws instead of counting, and the
// closer sees the count reach its target once the exchange in flight ends.
TEST(RvRefCounter, CloseMakesAWaitingAddRefThrow) {
  RvRefCounter counter;
  counter.AddRef(1);
  std::atomic<bool> refused(false);
  std::atomic<bool> added(false);
  std::thread waiter([&] {
    try {
      counter.AddRef(1);
      added = true;
    } catch (RvThreadCanceled const&) {
      refused = true;
    }
  });
  std::atomic<bool> closed(false);
  std::thread closer([&] {
    counter.Wait(0, true);
    closed = true;
  });
  EXPECT_TRUE(StaysTrue([&] { return !closed; }));
  counter.Release();
  EXPECT_TRUE(WaitFor([&] { return closed && refused; }));
  waiter.join();
  closer.join();
  EXPECT_FALSE(added);
  EXPECT_EQ(0u, counter.Value());
}

TEST(RvRefCounter, TimedWaitOnAPassedDeadlineReturnsFalse) {
  RvRefCounter counter;
  counter.AddRef(0);
  RvDeadline const passed(kTimeoutNowait);  // by reference it keeps its moment
  EXPECT_FALSE(counter.TimedWait(passed, 0, false));
  EXPECT_TRUE(counter.TimedWait(passed, 1, false));  // already reached: no wait at all
}

TEST(RvRefCounter, TimedWaitGivesUpAtTheDeadline) {
  RvRefCounter counter;
  counter.AddRef(0);
  auto const start = std::chrono::steady_clock::now();
  EXPECT_FALSE(counter.TimedWait(RvDeadline(RvTimeout(200, RvTimeout::MILLISECONDS)), 0, true));
  auto const waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(150));
  EXPECT_LT(waited, std::chrono::seconds(10));
  EXPECT_THROW(counter.AddRef(0), RvThreadCanceled);  // the flag stays after a time-out
}

TEST(RvRefCounter, TimedWaitReturnsTrueWhenTheCountIsReached) {
  struct {
    char const* name;
    RvDeadline deadline;
  } const rows[] = {
      {"Finite", RvDeadline(RvTimeout(30, RvTimeout::SECONDS))},
      {"Infinite", kDeadlineInfinite},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    RvRefCounter counter;
    counter.AddRef(0);
    counter.AddRef(0);
    std::thread releaser([&] {
      counter.Release();
      counter.Release();
    });
    EXPECT_TRUE(counter.TimedWait(row.deadline, 0, false));
    releaser.join();
    counter.AddRef(0);  // not closing: still accepted
  }
}

}  // namespace
