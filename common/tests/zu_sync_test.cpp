#include "common/zu_sync.h"

#include "common/tests/main_loop.h"
#include "common/zu_error.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <ctime>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using zu_test::run_until;

namespace {

int open_descriptors() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
  }
  return count;
}

}  // namespace

TEST(ZuSync, ItemsFromThreeThreadsRunInQueueOrderInOneDispatch) {
  zu::zu_sync_t::prepare();
  std::mutex entering;
  std::vector<int> queued, ran;
  std::vector<std::thread::id> ran_on;
  std::promise<void> go;
  std::shared_future<void> ready = go.get_future().share();
  std::vector<std::thread> producers;
  for (int i = 0; i < 3; ++i) {
    producers.emplace_back([&, i] {
      ready.wait();
      std::lock_guard<std::mutex> guard(entering);
      zu::zu_sync_t(
          [&, i] {
            ran.push_back(i);
            ran_on.push_back(std::this_thread::get_id());
          },
          0);
      queued.push_back(i);
    });
  }
  go.set_value();
  for (auto& producer : producers) producer.join();

  // All three bytes are in the pipe; one iteration means one dispatch.
  g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ(ran, queued);
  for (auto const& id : ran_on) EXPECT_EQ(id, std::this_thread::get_id());
  // The later wake-ups were used up by that dispatch: nothing is left to do.
  EXPECT_FALSE(g_main_context_pending(nullptr));
}

TEST(ZuSync, ItemQueuedByARunningItemRunsInTheSameDispatchAfterIt) {
  std::vector<char> ran;
  zu::zu_sync_t(
      [&] {
        ran.push_back('a');
        zu::zu_sync_t([&] { ran.push_back('b'); }, 0);
      },
      0);
  g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ(ran, (std::vector<char>{'a', 'b'}));
}

TEST(ZuSync, DueNowOrInThePastRunsAtOnce) {
  struct row_t {
    const char* name;
    bool zero;    // the callers' usual "at once"
    long offset;  // else seconds from now
  };
  for (row_t const row : {row_t{"Zero", true, 0}, row_t{"Now", false, 0}, row_t{"HourAgo", false, -3600}}) {
    SCOPED_TRACE(row.name);
    long const when = row.zero ? 0 : std::time(nullptr) + row.offset;
    bool ran = false;
    zu::zu_sync_t([&] { ran = true; }, when);
    g_main_context_iteration(nullptr, TRUE);
    EXPECT_TRUE(ran);
  }
}

TEST(ZuSync, DelayedItemRunsAtItsDueTimeAfterLaterImmediateOnes) {
  long const due = std::time(nullptr) + 2;
  std::vector<char> ran;
  long ran_at = 0;
  zu::zu_sync_t(
      [&] {
        ran.push_back('d');
        ran_at = std::time(nullptr);
      },
      due);
  zu::zu_sync_t([&] { ran.push_back('i'); }, 0);

  ASSERT_TRUE(run_until([&] { return ran.size() == 2; }));
  EXPECT_EQ(ran, (std::vector<char>{'i', 'd'}));
  EXPECT_GE(ran_at, due);
  EXPECT_LE(ran_at, due + 2);
}

TEST(ZuSync, ThrowingItemIsLoggedAndTheNextStillRuns) {
  bool next_ran = false;
  testing::internal::CaptureStderr();
  zu::zu_sync_t([] { throw zu::zu_error_t("", "handed-over failure"); }, 0);
  zu::zu_sync_t([&] { next_ran = true; }, 0);
  g_main_context_iteration(nullptr, TRUE);
  std::string const log = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(next_ran);
  EXPECT_NE(log.find("alert   : hand-over: handed-over failure"), std::string::npos) << log;
}

TEST(ZuSync, NestedLoopInsideAnItemRunsNoHandOverAndDoesNotSpin) {
  bool inner_ran = false, inner_ran_inside = false;
  int nested_iterations = 0;
  zu::zu_sync_t(
      [&] {
        // From another thread, as a connection thread would while a dialog is open.
        std::thread([&] { zu::zu_sync_t([&] { inner_ran = true; }, 0); }).join();
        zu_test::iteration_counter_t counter;
        zu_test::run_for(300ms);  // the modal dialog's own loop
        nested_iterations = counter.count();
        inner_ran_inside = inner_ran;
      },
      0);
  ASSERT_TRUE(run_until([&] { return inner_ran; }));
  EXPECT_FALSE(inner_ran_inside);
  // A pending wake-up byte left in the poll would make this loop spin without pause.
  EXPECT_LT(nested_iterations, 30);
}

TEST(ZuSync, IdleLoopDoesNotWakeUp) {
  bool ran = false;
  zu::zu_sync_t([&] { ran = true; }, 0);
  ASSERT_TRUE(run_until([&] { return ran; }));
  zu_test::iteration_counter_t counter;
  zu_test::run_for(300ms);
  EXPECT_LT(counter.count(), 10);
}

TEST(ZuSync, ProducerNeverBlocksWhileTheMainLoopIsBusy) {
  // Far more wake-ups than a pipe holds, while nobody reads them.
  int const items = 200000;
  std::vector<int> ran;
  ran.reserve(items);
  auto producer = std::async(std::launch::async, [&] {
    for (int i = 0; i < items; ++i) zu::zu_sync_t([&ran, i] { ran.push_back(i); }, 0);
  });
  ASSERT_EQ(producer.wait_for(60s), std::future_status::ready);
  ASSERT_TRUE(run_until([&] { return ran.size() == static_cast<size_t>(items); }));
  for (int i = 0; i < items; ++i) ASSERT_EQ(ran[i], i);
}

TEST(ZuSync, PrepareMakesOneSource) {
  zu::zu_sync_t::prepare();
  int const before = open_descriptors();
  zu::zu_sync_t::prepare();
  zu::zu_sync_t([] {}, 0);
  EXPECT_EQ(open_descriptors(), before);
  g_main_context_iteration(nullptr, TRUE);
}

// What a connection thread hands over while it acknowledges a result is run by quit
// without the main loop, and so is what that hand-over hands over in turn; ordinary
// and delayed hand-overs are left for the main loop.
TEST(ZuSyncAcknowledged, QuitRunsAcknowledgedHandOversAndLeavesTheRest) {
  zu::zu_sync_t::prepare();
  std::vector<std::string> ran;
  std::thread([&] {
    zu::zu_sync_t([&] { ran.push_back("ordinary"); }, 0);
    zu::zu_sync_t::acknowledged_scope_t scope;
    zu::zu_sync_t(
        [&] {
          ran.push_back("report");
          zu::zu_sync_t([&] { ran.push_back("journal row"); }, 0);
        },
        0);
    zu::zu_sync_t([&] { ran.push_back("delayed"); }, std::time(nullptr) + 1);
    zu::zu_sync_t([&] { ran.push_back("message"); }, 0);
  }).join();

  EXPECT_TRUE(zu::zu_sync_t::run_acknowledged(2s));
  EXPECT_EQ(ran, (std::vector<std::string>{"report", "message", "journal row"}));

  // A panel that goes on runs the rest as usual, and nothing twice.
  ran.clear();
  ASSERT_TRUE(run_until([&] { return ran.size() == 2; }));
  zu_test::run_for(100ms);
  EXPECT_EQ(ran, (std::vector<std::string>{"ordinary", "delayed"}));
}

// A hand-over that hangs cannot hold the end up: quit stops at its bound, and what is
// left stays queued.
TEST(ZuSyncAcknowledged, QuitStopsAtItsBound) {
  int const items = 20;
  int ran = 0;
  {
    zu::zu_sync_t::acknowledged_scope_t scope;
    for (int i = 0; i < items; ++i)
      zu::zu_sync_t(
          [&] {
            ++ran;
            std::this_thread::sleep_for(100ms);
          },
          0);
  }
  testing::internal::CaptureStderr();
  EXPECT_FALSE(zu::zu_sync_t::run_acknowledged(300ms));
  std::string const log = testing::internal::GetCapturedStderr();
  EXPECT_GE(ran, 1);
  EXPECT_LT(ran, items);
  EXPECT_NE(log.find("acknowledged results left undelivered"), std::string::npos) << log;
  ASSERT_TRUE(run_until([&] { return ran == items; }));
}

// Quit from a modal dialog that a hand-over runs: the queued results are still
// delivered, and the running hand-over goes on undisturbed.
TEST(ZuSyncAcknowledged, QuitFromInsideAHandOverStillDelivers) {
  std::vector<std::string> ran;
  bool delivered = false;
  zu::zu_sync_t(
      [&] {
        std::thread([&] {
          zu::zu_sync_t::acknowledged_scope_t scope;
          zu::zu_sync_t([&] { ran.push_back("report"); }, 0);
        }).join();
        delivered = zu::zu_sync_t::run_acknowledged(2s);
        ran.push_back("dialog");
      },
      0);
  zu::zu_sync_t([&] { ran.push_back("after"); }, 0);
  ASSERT_TRUE(run_until([&] { return ran.size() == 3; }));
  EXPECT_TRUE(delivered);
  EXPECT_EQ(ran, (std::vector<std::string>{"report", "dialog", "after"}));
}

#ifndef NDEBUG
// A widget call from a thread other than the one start-up recorded stops a debug build
// at the call, naming it.
TEST(ZuSyncDeathTest, GtkCallOffTheGtkThreadStops) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_DEATH(
      {
        zu::zu_sync_t::prepare();
        std::thread([] { zu::check_gtk_thread("widget call"); }).join();
      },
      "widget call: GTK touched off the GTK thread");
}
#endif

// On the recorded thread, and before any thread is recorded, the check lets calls through.
TEST(ZuSync, GtkCallOnTheGtkThreadPasses) {
  bool before = false;
  std::thread([&] { before = zu::zu_sync_t::on_gtk_thread(); }).join();
  EXPECT_TRUE(before);
  zu::zu_sync_t::prepare();
  zu::check_gtk_thread("widget call");
  EXPECT_TRUE(zu::zu_sync_t::on_gtk_thread());
  bool other = true;
  std::thread([&] { other = zu::zu_sync_t::on_gtk_thread(); }).join();
  EXPECT_FALSE(other);
}
