#include "scanner/progress.h"

#include "common/zu_error.h"
#include "test_support/temp_dir.h"
#include "test_support/wait_until.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace {

// Polls until the fraction reaches the value or the deadline passes.
bool wait_fraction(const zu::progress_t& p, double value) {
  return zu_test::wait_until([&] { return p.progress() == value; });
}

// Workers are detached: a test ends only after its workers, so nothing of theirs is
// still running when the process exits.
bool wait_idle(const zu::progress_t& p) {
  return zu_test::wait_until([&] { return !p.counting(); });
}

// dir/ with a/, a/f1..f3, b/ with b/g1..g3 and link -> a: ten objects with dir itself.
void make_tree(const zu_test::temp_dir_t& dir) {
  mkdir((dir / "a").c_str(), 0700);
  mkdir((dir / "b").c_str(), 0700);
  for (const char* f : {"a/f1", "a/f2", "a/f3", "b/g1", "b/g2", "b/g3"}) std::ofstream(dir / f) << "x";
  ASSERT_EQ(symlink((dir / "a").c_str(), (dir / "link").c_str()), 0);
}

}  // namespace

TEST(RecursiveDir, VisitsEveryObjectOnceAndNotThroughLinks) {
  zu_test::temp_dir_t dir;
  make_tree(dir);
  int count = 0;
  EXPECT_TRUE(zu::recursive_dir(dir.path(), [&](const std::string&) { return ++count, true; }));
  EXPECT_EQ(count, 10);
  EXPECT_THROW(zu::recursive_dir("", [](const std::string&) { return true; }), zu::zu_error_t);
  EXPECT_THROW(zu::recursive_dir(dir / "none", [](const std::string&) { return true; }), zu::zu_error_t);
}

TEST(Progress, FractionOfRecordsOverObjects) {
  zu_test::temp_dir_t dir;
  make_tree(dir);
  zu::progress_t p;
  // The inner path and the repeated one are counted once.
  std::vector<std::string> const paths{dir.path(), dir / "a", dir.path() + "/"};
  p.append_pathes(paths.begin(), paths.end());
  p.subtract(1.0);
  EXPECT_EQ(p.progress(), 0.0);  // exactly one record says nothing yet
  p.subtract(1.0);
  ASSERT_TRUE(wait_fraction(p, 0.2));
  for (int i = 0; i < 20; ++i) p.subtract(1.0);
  EXPECT_EQ(p.progress(), 1.0);
  p.stop();
  EXPECT_EQ(p.progress(), 0.0);
  EXPECT_TRUE(wait_idle(p));
}

TEST(Progress, NoCountedObjectGivesZero) {
  zu_test::temp_dir_t dir;
  zu::progress_t p;
  std::vector<std::string> const paths{dir / "missing"};
  p.append_pathes(paths.begin(), paths.end());
  for (int i = 0; i < 5; ++i) p.subtract(1.0);
  ASSERT_TRUE(wait_idle(p));
  EXPECT_EQ(p.progress(), 0.0);
}

// A stopped worker adds nothing, also after a new count has begun.
TEST(Progress, StoppedCountAddsNothingToTheNext) {
  zu_test::temp_dir_t big;
  for (int i = 0; i < 200; ++i) mkdir((big / ("d" + std::to_string(i))).c_str(), 0700);
  zu_test::temp_dir_t small;
  make_tree(small);
  zu::progress_t p;
  for (int round = 0; round < 20; ++round) {
    std::vector<std::string> const first{big.path()};
    p.append_pathes(first.begin(), first.end());
    p.stop();
    std::vector<std::string> const second{small.path()};
    p.append_pathes(second.begin(), second.end());
    p.subtract(1.0);
    p.subtract(1.0);
    ASSERT_TRUE(wait_fraction(p, 0.2));
    p.stop();
  }
  EXPECT_TRUE(wait_idle(p));
}
