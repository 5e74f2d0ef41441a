/*
 * Tests the locking helpers: mutex_block_t scoped locks over a mutex_wrapper_t, switcher_t guards
 * over active_t flags, and per-thread thread_key_t values. A mutex_block_t that finds the wrapper
 * already locked by its own thread throws mutex_trylock_except_t instead of deadlocking. Another
 * thread blocks until the holder's scope ends. switcher_t sets its own flag for its lifetime and
 * throws when the dependency flag is set, so a singleton accessor notices re-entry from its own
 * construction. The flags are per thread, as two threads inside one guard show.
 */
#include "common/zu_mutex.h"
#include "common/zu_switcher.h"
#include "test_support/wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// One static mutex serves every test, so each test must leave it unlocked.
pthread_mutex_t test_mutex = PTHREAD_MUTEX_INITIALIZER;
zu::mutex_wrapper_t test_wrapper(test_mutex);

TEST(MutexBlock, RelockInOneThreadThrowsAndFirstBlockStillUnlocks) {
  {
    zu::mutex_block_t outer(test_wrapper, "test", __FILE__, __LINE__);
    EXPECT_TRUE(test_wrapper.is_locked());
    try {
      // The inner block throws from its constructor, so it never unlocks; the outer block keeps
      // the lock.
      zu::mutex_block_t inner(test_wrapper, "test", __FILE__, __LINE__);
      FAIL() << "no exception";
    } catch (zu::mutex_trylock_except_t const& e) {
      EXPECT_STREQ(e.what(), "trylock exception");
    }
    EXPECT_TRUE(test_wrapper.is_locked());
  }
  EXPECT_FALSE(test_wrapper.is_locked());
  // Another thread can take it now: the outer block really released the mutex.
  std::thread([] { zu::mutex_block_t block(test_wrapper, "test", __FILE__, __LINE__); }).join();
}

TEST(MutexBlock, SecondThreadWaitsUntilTheFirstBlockEnds) {
  std::atomic<bool> waiting{false};
  std::atomic<bool> taken{false};
  std::atomic<bool> locked_in_second{false};
  std::thread second;
  {
    zu::mutex_block_t block(test_wrapper, "test", __FILE__, __LINE__);
    second = std::thread([&] {
      // waiting is set just before the lock attempt, so waiting for it only shows that the thread
      // reached that call.
      waiting = true;
      zu::mutex_block_t inner(test_wrapper, "test", __FILE__, __LINE__);
      taken = true;
      locked_in_second = test_wrapper.is_locked();
    });
    ASSERT_TRUE(zu_test::wait_until([&] { return waiting.load(); }));
    // The second thread cannot get past the lock while this block lives.
    EXPECT_FALSE(taken);
  }
  ASSERT_TRUE(zu_test::wait_until([&] { return taken.load(); }));
  second.join();
  // is_locked read inside the second thread's block shows that the lock was really held there.
  EXPECT_TRUE(locked_in_second);
  EXPECT_FALSE(test_wrapper.is_locked());
}

TEST(MutexBlock, ManyLocksInAThreadKeepOneFlagCell) {
  // The leak checker fails this test when a thread's flag cell is not freed at its end
  // or when every store allocates a new one.
  std::thread([] {
    // Each iteration's block locks and unlocks before the next one starts.
    for (int i = 0; i < 1000; ++i) zu::mutex_block_t block(test_wrapper, "test", __FILE__, __LINE__);
  }).join();
  EXPECT_FALSE(test_wrapper.is_locked());
}

// A singleton accessor shaped like the panel's: one flag as own and dependency.
struct widget_t;
widget_t& the_widget();
// Built with true, the constructor calls the accessor again while the static is still being
// initialized.
struct widget_t {
  explicit widget_t(bool ask_again) {
    if (ask_again) the_widget();
  }
};
std::atomic<bool> construct_recursively{true};
widget_t& the_widget() {
  static zu::active_t active;
  // The same flag is both own and dependency, so a nested call on the same thread finds it set and
  // throws. The throw abandons the static's initialization, and the language lets a later call try
  // again.
  zu::switcher_t guard(active, active);
  static widget_t instance(construct_recursively.load());
  return instance;
}

TEST(Switcher, AccessorCalledFromItsOwnConstructionThrowsThenWorksAgain) {
  try {
    the_widget();
    FAIL() << "no exception";
  } catch (zu::switcher_except_t const& e) {
    EXPECT_STREQ(e.what(), "dependency active! (allways catch this exception)");
  }
  // With recursion off, construction succeeds; the following call returns the existing instance.
  construct_recursively = false;
  EXPECT_NO_THROW(the_widget());
  EXPECT_NO_THROW(the_widget());
}

// A guard sets only its own flag. When the dependency is already set, construction throws and
// leaves own clear.
TEST(Switcher, TwoFlagsSetAndClearOnlyTheOwn) {
  zu::active_t own;
  zu::active_t other;
  {
    zu::switcher_t guard(own, other);
    EXPECT_TRUE(own.get());
    EXPECT_FALSE(other.get());
  }
  EXPECT_FALSE(own.get());
  other.set(true);
  EXPECT_THROW(zu::switcher_t(own, other), zu::switcher_except_t);
  EXPECT_FALSE(own.get());
}

// Each thread holds the guard while it waits for the other. A shared flag would refuse the second
// thread, and the ten-second bound keeps a refusal from hanging the test.
TEST(Switcher, TwoThreadsInsideOneGuardDoNotDisturbEachOther) {
  static zu::active_t active;
  std::mutex lock;
  std::condition_variable changed;
  int inside = 0;
  std::atomic<int> refused{0};
  auto enter = [&] {
    try {
      zu::switcher_t guard(active, active);
      std::unique_lock<std::mutex> hold(lock);
      ++inside;
      changed.notify_all();
      // Stay inside until the other thread is inside as well.
      changed.wait_for(hold, std::chrono::seconds(10), [&] { return inside == 2; });
    } catch (zu::switcher_except_t const&) {
      ++refused;
    }
  };
  std::thread a(enter);
  std::thread b(enter);
  a.join();
  b.join();
  EXPECT_EQ(inside, 2);
  EXPECT_EQ(refused, 0);
}

// 7 is the value a thread sees before it sets one. The other thread's set leaves this thread's
// value at 1.
TEST(ThreadKey, EachThreadSeesItsOwnValue) {
  zu::thread_key_t<int, 7> key;
  key.set(1);
  int other = 0;
  std::thread([&] {
    other = key.get();
    key.set(2);
  }).join();
  EXPECT_EQ(other, 7);
  EXPECT_EQ(key.get(), 1);
}

}  // namespace
