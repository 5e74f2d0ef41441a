/*
 * Checks that RvSingleton gives one object per type in the whole process. The cases are a shared
 * library and the program asking for the same type, first calls that race, and one singleton's
 * constructor asking for another.
 */
#include "ipc/RvSingleton.h"
#include "ipc/tests/SingletonProbe.h"

#include <boost/thread/barrier.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using ravlo::patterns::RvSingleton;

namespace {

TEST(RvSingleton, OneObjectPerProcessAcrossSharedObjects) {
  ProbeObject* from_library = ProbeFromLibrary();
  ProbeObject* from_program = RvSingleton<ProbeObject>::instance();
  EXPECT_EQ(from_library, from_program);
  // m_instance holds the same pointer that instance returned, and the probe's counter shows a
  // single construction.
  EXPECT_EQ(from_program, RvSingleton<ProbeObject>::m_instance.load());
  EXPECT_EQ(1, ProbeObject::made);
}

struct Counted {
  Counted() { ++made; }
  static std::atomic<int> made;
};
std::atomic<int> Counted::made(0);

TEST(RvSingleton, RacingFirstCallsMakeOneObject) {
  int const threads = 8;
  // The barrier releases all eight threads together, so their first instance calls overlap.
  boost::barrier start(threads);
  std::vector<Counted*> seen(threads, nullptr);
  std::vector<std::thread> pool;
  for (int i = 0; i < threads; ++i) {
    pool.emplace_back([&, i] {
      start.wait();
      seen[i] = RvSingleton<Counted>::instance();
    });
  }
  for (auto& t : pool) t.join();
  // There is one construction, and every slot holds the same pointer.
  EXPECT_EQ(1, Counted::made.load());
  for (Counted* p : seen) EXPECT_EQ(seen[0], p);
  EXPECT_NE(nullptr, seen[0]);
}

// A singleton whose constructor needs another singleton must not deadlock on creation.
struct Inner {};
struct Outer {
  Outer() : inner(RvSingleton<Inner>::instance()) {}
  Inner* inner;
};

TEST(RvSingleton, ConstructorMayUseAnotherSingleton) {
  // Creating Outer calls instance for Inner inside Outer's constructor, so this returns only if
  // that nested call does not block.
  EXPECT_EQ(RvSingleton<Inner>::instance(), RvSingleton<Outer>::instance()->inner);
}

}  // namespace
