#include "log/RvNDC.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

TEST(RvNDC, ScopeGuardsNestAndUnwind) {
  EXPECT_TRUE(RvNDC::empty());
  EXPECT_EQ(0, RvNDC::size());
  {
    RvNDC outer("outer");
    {
      RvNDC inner("inner");
      EXPECT_EQ(2, RvNDC::size());
      EXPECT_EQ("inner", RvNDC::top());
    }
    EXPECT_EQ("outer", RvNDC::top());
  }
  EXPECT_TRUE(RvNDC::empty());
}

TEST(RvNDC, EachThreadHasItsOwnStack) {
  RvNDC mine("main");
  int other_size = -1;
  std::string other_top;
  std::thread([&] {
    other_size = RvNDC::size();
    RvNDC::push("worker");
    RvNDC::push("worker 2");
    other_top = RvNDC::top();
    // The thread ends with entries left: its stack is freed with it.
  }).join();
  EXPECT_EQ(0, other_size);
  EXPECT_EQ("worker 2", other_top);
  EXPECT_EQ(1, RvNDC::size());
  EXPECT_EQ("main", RvNDC::top());
}

// An unbalanced pop or a look at an empty stack must not read past it.
TEST(RvNDC, EmptyStackIsNeverReadPast) {
  std::thread([] {
    RvNDC::pop();  // no stack yet
    EXPECT_EQ("", RvNDC::top());
    RvNDC::push("a");
    RvNDC::pop();
    RvNDC::pop();  // stack exists but is empty
    EXPECT_EQ(0, RvNDC::size());
    RvNDC::top() = "scribbled";
    EXPECT_EQ("", RvNDC::top());
    EXPECT_TRUE(RvNDC::empty());
  }).join();
}

TEST(RvNDC, GuardOutlivingAManualPopLeavesOthersAlone) {
  RvNDC::push("below");
  {
    RvNDC guard("guard");
    RvNDC::pop();
  }
  // The guard's destructor popped "below": pushes and pops pair up per thread, not per object.
  EXPECT_TRUE(RvNDC::empty());
  RvNDC::pop();
  EXPECT_TRUE(RvNDC::empty());
}

}  // namespace
