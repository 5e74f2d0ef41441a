#include "base/RvDeadline.h"
#include "base/RvException.h"
#include "base/RvTimeout.h"
#include "ipc/ConnSettings.h"
#include "ipc/RvClientSession.h"
#include "ipc/RvIPC.h"
#include "ipc/RvIpcFactory.h"
#include "ipc/RvOnDemandClientPoolManager.h"
#include "ipc/RvOnDemandServerPoolManager.h"
#include "ipc/RvServerSession.h"
#include "ipc/RvSessionExceptions.h"
#include "ipc/RvSingleton.h"
#include "ipc/tests/SessionFixtures.h"
#include "ipc/tests/TransportFixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace ravlo {
namespace ipc {
namespace {

using base::RvDeadline;
using base::RvTimeout;
using patterns::RvSingleton;

RvIpcFactory const& Factory() { return *RvSingleton<RvIpcFactory>::instance(); }

RvDeadline Millis(int n) { return RvDeadline(RvTimeout(n, RvTimeout::MILLISECONDS)); }

bool Exists(std::string const& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

// A client pool in front of a listener that already listens, so connects complete at once.
class OnDemandClientPool : public ::testing::Test {
protected:
  OnDemandClientPool() : spec_("local:" + dir_.file("peer.sock")), listener_(test::Listen(spec_)), pool_(Factory()) {}

  void Open(unsigned max) {
    ASSERT_TRUE(pool_.Open(std::list<std::string>{spec_}, ConnSettings(0, max, 0, true), true));
  }

  zu_test::temp_dir_t dir_;
  std::string spec_;
  boost::shared_ptr<RvIPC> listener_;
  RvOnDemandClientPoolManager pool_;
};

TEST_F(OnDemandClientPool, WithoutMaxNeverWaits) {
  Open(0);
  std::vector<boost::shared_ptr<RvIPC>> held;
  for (int i = 0; i < 5; ++i) {
    held.push_back(pool_.GetReady(Millis(0)));
    ASSERT_TRUE(held.back());
    EXPECT_TRUE(held.back()->IsConnected());
  }
}

TEST_F(OnDemandClientPool, FullPoolWaitsForARelease) {
  Open(1);
  boost::shared_ptr<RvIPC> first = pool_.GetReady(Millis(1000));
  ASSERT_TRUE(first);
  // Without a release the second caller gives up at its deadline.
  EXPECT_THROW(pool_.GetReady(Millis(50)), base::RvTimedOut);
  std::future<boost::shared_ptr<RvIPC>> second =
      std::async(std::launch::async, [&] { return pool_.GetReady(RvDeadline(RvTimeout(10, RvTimeout::SECONDS))); });
  pool_.Release(first);
  EXPECT_FALSE(first->IsConnected());  // released connections are closed, never reused
  boost::shared_ptr<RvIPC> const got = second.get();
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->IsConnected());
}

TEST_F(OnDemandClientPool, StateChangeSendsWaitersBack) {
  Open(1);
  boost::shared_ptr<RvIPC> held = pool_.GetReady(Millis(1000));
  std::future<boost::shared_ptr<RvIPC>> waiter =
      std::async(std::launch::async, [&] { return pool_.GetReady(RvDeadline(RvTimeout(10, RvTimeout::SECONDS))); });
  // The broadcast stays posted for a waiter that arrives after it, so no handshake is needed.
  pool_.WakeUpAll();
  EXPECT_THROW(waiter.get(), base::RvNeedRecall);
}

TEST_F(OnDemandClientPool, SleepEndsOnlyWithAStateChange) {
  Open(0);
  boost::shared_ptr<RvIPC> held = pool_.GetReady(Millis(1000));
  pool_.CloseConnection(held);  // posts "a connection has been closed"
  EXPECT_THROW(pool_.Sleep(Millis(50)), base::RvTimedOut);
  pool_.WakeUpAll();
  EXPECT_TRUE(pool_.Sleep(Millis(1000)));
  EXPECT_FALSE(pool_.Cancel(1));
}

TEST_F(OnDemandClientPool, StatisticsCountHandedOutConnections) {
  std::string const path = dir_.file("stat.txt");
  Open(0);
  pool_.DumpStat(path);
  for (int i = 0; i < 3; ++i) pool_.Release(pool_.GetReady(Millis(1000)));
  pool_.DumpStat(path);
  std::ifstream in(path);
  std::string const text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("created: 0; frequency: 0 num/sec\n"), std::string::npos) << text;
  EXPECT_NE(text.find("created: 3; frequency: "), std::string::npos) << text;
}

TEST(OnDemandClientPoolOpen, UnreachableAddressShowsOnlyAtGetReady) {
  zu_test::temp_dir_t dir;
  std::string const nobody = "local:" + dir.file("nobody.sock");
  RvOnDemandClientPoolManager pool(Factory());
  ASSERT_TRUE(pool.Open(std::list<std::string>{nobody}, ConnSettings(1), true));
  try {
    pool.GetReady(Millis(1000));
    ADD_FAILURE() << "connected to nobody";
  } catch (std::logic_error const& e) {
    EXPECT_EQ(std::string(e.what()).find("attempt to create connection to " + nobody + " failed: "), 0u) << e.what();
  }
}

TEST(OnDemandServerPool, NoListenerLeftIsReportedAtGetReady) {
  zu_test::temp_dir_t dir;
  // Open through a session succeeds although the address cannot listen.
  RvServerSession session(new RvOnDemandServerPoolManager(Factory()));
  test::AddOneServer protocol;
  session.Register(&protocol);
  ASSERT_TRUE(session.Open("local:" + dir.file("missing/folder.sock"), ConnSettings(0)));
  try {
    session.Execute(nullptr, Millis(1000));
    ADD_FAILURE() << "served without a listener";
  } catch (base::RvException const& e) {
    EXPECT_STREQ(e.what(), "ODSP-Manager::GetReady - no listening connections");
  }
}

TEST(OnDemandServerPool, ServerTimeoutIsAStop) {
  zu_test::temp_dir_t dir;
  RvServerSession session(new RvOnDemandServerPoolManager(Factory()));
  test::AddOneServer protocol;
  session.Register(&protocol);
  session.Open("local:" + dir.file("idle.sock"), ConnSettings(0));
  try {
    session.Execute(nullptr, Millis(50));
    ADD_FAILURE() << "served without a client";
  } catch (base::RvThreadCanceled const& e) {
    EXPECT_STREQ(e.what(), "thread has been canceled");
  }
}

TEST(OnDemandServerPool, ReopenKeepsClosesAndAddsListeners) {
  zu_test::temp_dir_t dir;
  std::string const a = dir.file("a.sock");
  std::string const b = dir.file("b.sock");
  std::string const c = dir.file("c.sock");
  RvServerSession session(new RvOnDemandServerPoolManager(Factory()));
  std::vector<std::string> resolved;
  session.Open(std::list<std::string>{"local:" + a, "local:" + b}, ConnSettings(0), &resolved);
  ASSERT_TRUE(Exists(a));
  ASSERT_TRUE(Exists(b));
  struct stat before;
  ASSERT_EQ(::stat(b.c_str(), &before), 0);
  session.Open(std::list<std::string>{"local:" + b, "local:" + c}, ConnSettings(0), &resolved);
  EXPECT_FALSE(Exists(a));  // its listener was closed, which removes the socket file
  EXPECT_TRUE(Exists(c));
  struct stat after;
  ASSERT_EQ(::stat(b.c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);  // b's listener was kept, not made again
  session.Close();
  EXPECT_FALSE(Exists(b));
  EXPECT_FALSE(Exists(c));
}

TEST(OnDemandServerPool, ServerWithoutProtocolsRefusesBeforeTakingAConnection) {
  RvServerSession session(new RvOnDemandServerPoolManager(Factory()));
  try {
    session.Execute(nullptr, Millis(10));
    ADD_FAILURE() << "a server without protocols ran";
  } catch (base::RvException const& e) {
    EXPECT_STREQ(e.what(), "server: supported protocols were not been defined");
  }
}

// Serving threads that each call Execute without a deadline until the session turns them away.
// Everything they touch lives here, so that a rig whose threads hang can be left behind alive.
class ServingRig {
public:
  ServingRig(std::string const& address, int threads)
      : session_(new RvServerSession(new RvOnDemandServerPoolManager(Factory()))) {
    session_->Register(&protocol_);
    session_->Open(address, ConnSettings(0));
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Serve(); });
  }
  ~ServingRig() { Join(); }
  ServingRig(ServingRig const&) = delete;
  ServingRig& operator=(ServingRig const&) = delete;

  RvServerSession& session() { return *session_; }
  // Once the session is closed, every thread leaves at its next call.
  void Join() {
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
  }
  void DeleteSession() { session_.reset(); }
  // Execute calls that came back other than by the session's close.
  int Returned() const { return returned_; }
  // Lets threads that never came back go on without their owner.
  void Abandon() {
    for (std::thread& thread : threads_) thread.detach();
    threads_.clear();
  }

private:
  void Serve() {
    for (;;) {
      try {
        session_->Execute(nullptr, base::kDeadlineInfinite);
      } catch (base::RvThreadCanceled const&) {
        return;
      } catch (std::exception const&) {}
      ++returned_;
    }
  }

  test::AddOneServer protocol_;
  std::unique_ptr<RvServerSession> session_;
  std::atomic<int> returned_{0};
  std::vector<std::thread> threads_;
};

// Runs `call` on a thread of its own; false when it has not returned within `bound`. A call
// that hangs is left running, so what it uses must outlive the test.
bool ReturnsWithin(std::chrono::seconds bound, std::function<void()> const& call) {
  std::shared_ptr<std::promise<void>> const done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  std::thread([done, call] {
    try {
      call();
    } catch (...) {}
    done->set_value();
  }).detach();
  return finished.wait_for(bound) == std::future_status::ready;
}

struct ServingThreads {
  char const* name;
  int threads;
};

void PrintTo(ServingThreads const& row, std::ostream* out) { *out << row.name; }

class OnDemandServerShutdown : public ::testing::TestWithParam<ServingThreads> {};

// One client wakes every serving thread; those that lose the race for it must not be left
// waiting where Close and destruction cannot reach them. Both return within the 5 s grace
// (plus a margin for a loaded machine), however many threads serve.
TEST_P(OnDemandServerShutdown, CloseAndDeleteReturnWithinTheGrace) {
  std::chrono::seconds const bound(10);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    zu_test::temp_dir_t dir;
    std::string const address = "local:" + dir.file("served.sock");
    std::unique_ptr<ServingRig> rig(new ServingRig(address, GetParam().threads));
    boost::shared_ptr<RvIPC> const client = Factory().CreateIPC(std::string(), address);
    ASSERT_TRUE(client->Connect(true, RvTimeout(5, RvTimeout::SECONDS)));
    client->Close();
    ASSERT_TRUE(test::WaitFor([&] { return rig->Returned() > 0; }));
    ServingRig* const raw = rig.get();
    if (!ReturnsWithin(bound, [raw] { raw->session().Close(); })) {
      rig.release()->Abandon();
      FAIL() << "Close has not returned";
    }
    rig->Join();
    if (!ReturnsWithin(bound, [raw] { raw->DeleteSession(); })) {
      rig.release()->Abandon();
      FAIL() << "delete has not returned";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, OnDemandServerShutdown,
                         ::testing::Values(ServingThreads{"OneThread", 1}, ServingThreads{"TwoThreads", 2},
                                           ServingThreads{"FourThreads", 4}, ServingThreads{"EightThreads", 8}),
                         [](::testing::TestParamInfo<ServingThreads> const& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace ipc
}  // namespace ravlo
