#include "base/RvDeadline.h"
#include "base/RvException.h"
#include "ipc/RvClientSession.h"
#include "ipc/RvIPC.h"
#include "ipc/RvIpcFactory.h"
#include "ipc/RvServerSession.h"
#include "ipc/RvSingleton.h"
#include "ipc/RvUnixSocket.h"
#include "ipc/RvUnixSocketAddress.h"
#include "ipc/rv_pool_persistent/RvPersistentClientPoolManager.h"
#include "ipc/rv_pool_persistent/RvPersistentServerPoolManager.h"
#include "ipc/tests/HeldPool.h"
#include "ipc/tests/KelpdTestSupport.h"
#include "ipc/tests/RawPeer.h"
#include "ipc/tests/SessionFixtures.h"
#include "ipc/tests/TransportFixtures.h"
#include "test_support/agent_double.h"
#include "test_support/server_threads.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <fstream>
#include <future>
#include <iterator>
#include <list>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include <pthread.h>

namespace ravlo {
namespace ipc {
namespace test {
namespace {

using namespace kelpd;
using std::chrono::steady_clock;
using zu_test::agent_double_t;
using zu_test::agent_handlers_t;

RvIpcFactory const& Factory() { return *patterns::RvSingleton<RvIpcFactory>::instance(); }

std::size_t Count(std::string const& text, std::string const& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class PersistentClientPool : public ::testing::Test {
protected:
  PersistentClientPool() : log_(logDir_), address_("local:" + dir_.file("agent.sock")) {}

  zu_test::temp_dir_t dir_;
  zu_test::temp_dir_t logDir_;
  LogFile log_;
  std::string address_;
};

// The panel opens its agent sessions whether or not the agent runs; a request made before
// the agent listens is served once it does.
TEST_F(PersistentClientPool, RequestBeforeServerStartsIsServedOnceItListens) {
  std::unique_ptr<RvClientSession> session(CreatePersistentClientSession());
  ASSERT_TRUE(session->Open(address_, ConnSettings(1)));
  RvAgentStatusClient status;
  std::future<bool> run =
      std::async(std::launch::async, [&] { return session->Execute(&status, InMilliseconds(20000)); });
  ASSERT_TRUE(WaitFor([&] { return log_.Contains("_WaitReady: num="); }));
  agent_handlers_t handlers;
  handlers.status = [] { return RvAgentStatusServer::Answer(6, 2); };
  agent_double_t server(address_, handlers);
  ASSERT_EQ(std::future_status::ready, run.wait_for(std::chrono::seconds(10)));
  EXPECT_TRUE(run.get());
  EXPECT_EQ(6u, status.GetAgentStatus());
  EXPECT_EQ(2u, status.GetAgentStatusCode());
  EXPECT_TRUE(log_.Contains("CreateDonorPool:"));
  session.reset();
  EXPECT_TRUE(server.failures().empty());
}

// Three callers at once grow a min 1 / max 3 pool to three connections; a second after their
// last use the two extra ones are closed and the pool is back at its minimum.
TEST_F(PersistentClientPool, IdleConnectionsAboveMinimumAreClosed) {
  Gate gate;
  agent_handlers_t handlers;
  handlers.status = [&gate] {
    gate.Pass();
    return RvAgentStatusServer::Answer(1, 1);
  };
  // TCP: concurrent connects must not meet the Unix-domain refusal of a full backlog.
  std::string const address = "inet:" + std::to_string(FreePort()) + "@127.0.0.1";
  agent_double_t server(address, handlers, 4);
  RvPersistentClientPoolManager* pool = new RvPersistentClientPoolManager(Factory());
  RvClientSession session(pool);
  ASSERT_TRUE(session.Open(address, ConnSettings(1, 3, 1, false)));
  std::vector<std::unique_ptr<RvAgentStatusClient>> clients;
  std::vector<std::future<bool>> runs;
  for (int i = 0; i < 3; ++i) {
    clients.emplace_back(new RvAgentStatusClient);
    RvAgentStatusClient* client = clients.back().get();
    runs.push_back(
        std::async(std::launch::async, [&session, client] { return session.Execute(client, InMilliseconds(10000)); }));
  }
  ASSERT_TRUE(gate.WaitForWaiting(3)) << log_.Text();
  EXPECT_EQ(3u, pool->GetTotal());
  EXPECT_EQ(3u, pool->GetCurrTarget());
  gate.Open();
  for (std::future<bool>& run : runs) EXPECT_TRUE(run.get());
  auto const lastUse = steady_clock::now();
  ASSERT_TRUE(WaitFor([&] { return pool->GetTotal() == 1 && pool->GetCurrTarget() == 1; }));
  EXPECT_GE(steady_clock::now() - lastUse, std::chrono::milliseconds(900));
  EXPECT_EQ(2u, Count(log_.Text(), "Remove by timeout "));
  // The connection left over still serves.
  RvAgentStatusClient again;
  gate.Open();
  EXPECT_TRUE(session.Execute(&again, InMilliseconds(5000)));
  EXPECT_EQ(1u, pool->GetTotal());
}

// Close drops the pooled connections from the count, so the reopened pool connects again
// instead of waiting for a connection it believes it has.
TEST_F(PersistentClientPool, ReopenedPoolConnectsAgain) {
  agent_double_t server(address_, agent_handlers_t());
  RvPersistentClientPoolManager* pool = new RvPersistentClientPoolManager(Factory());
  RvClientSession session(pool);
  ASSERT_TRUE(session.Open(address_, ConnSettings(1)));
  RvAgentStatusClient first;
  ASSERT_TRUE(session.Execute(&first, InMilliseconds(5000)));
  ASSERT_TRUE(session.Close());
  EXPECT_EQ(0u, pool->GetTotal());
  ASSERT_TRUE(session.Open(address_, ConnSettings(1)));
  RvAgentStatusClient second;
  EXPECT_TRUE(session.Execute(&second, InMilliseconds(5000)));
  EXPECT_EQ(1u, pool->GetTotal());
}

// Without a deadline (none given, or one passed already, as the panel's agent calls pass it) a
// caller that finds no connection waits one slice and then times out, instead of for ever.
TEST_F(PersistentClientPool, NoDeadlineAndNoConnectionTimesOutAfterOneSlice) {
  struct Row {
    char const* name;
    base::RvDeadline deadline;
  } const rows[] = {{"Infinite", base::kDeadlineInfinite}, {"Passed", InMilliseconds(-1000)}};
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<RvClientSession> session(CreatePersistentClientSession());
    ASSERT_TRUE(session->Open(address_, ConnSettings(1)));  // nothing listens
    RvAgentStatusClient status;
    auto const start = steady_clock::now();
    std::future<bool> run = std::async(std::launch::async, [&] { return session->Execute(&status, row.deadline); });
    if (run.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << "the call is still waiting";
      session->Close();  // turns the caller away
      continue;
    }
    auto const elapsed = steady_clock::now() - start;
    EXPECT_THROW(run.get(), base::RvTimedOut);
    EXPECT_GE(elapsed, std::chrono::milliseconds(900));
    EXPECT_LT(elapsed, std::chrono::seconds(10));
  }
}

// A pool whose upkeep can be made to fail, which ends its maintain thread.
class BreakableClientPool : public RvPersistentClientPoolManager {
public:
  using RvPersistentClientPoolManager::RvPersistentClientPoolManager;
  std::atomic<bool> broken{false};

protected:
  void _MaintainPools() override {
    if (broken) throw std::runtime_error("upkeep failed");
    RvPersistentClientPoolManager::_MaintainPools();
  }
};

// Once nobody makes connections any more, waiting callers and new ones fail at once with a
// clear error instead of waiting out their deadlines.
TEST_F(PersistentClientPool, DeadMaintainerFailsRequestsAtOnce) {
  BreakableClientPool* pool = new BreakableClientPool(Factory());
  RvClientSession session(pool);
  ASSERT_TRUE(session.Open(address_, ConnSettings(1)));  // nothing listens: the pool stays empty
  RvAgentStatusClient waiting;
  auto const start = steady_clock::now();
  std::future<bool> run =
      std::async(std::launch::async, [&] { return session.Execute(&waiting, InMilliseconds(30000)); });
  ASSERT_TRUE(WaitFor([&] { return log_.Contains("_WaitReady: num="); }));
  pool->broken = true;
  pool->CorrectConnectionsNum(2);  // wakes the maintainer
  ASSERT_EQ(std::future_status::ready, run.wait_for(std::chrono::seconds(5)));
  EXPECT_THROW_TEXT(run.get(), "PP-Manager::GetReady - the pool's maintain thread has ended");
  EXPECT_LT(steady_clock::now() - start, std::chrono::seconds(6));
  RvAgentStatusClient later;
  auto const again = steady_clock::now();
  EXPECT_THROW(session.Execute(&later, InMilliseconds(30000)), base::RvException);
  EXPECT_LT(steady_clock::now() - again, std::chrono::seconds(1));
  EXPECT_TRUE(log_.Contains("maintain thread has ended"));
}

// Nothing listens: a caller waits in one-second looks at the pool until its deadline ends it.
TEST_F(PersistentClientPool, DeadlineEndsWaitForUnreachablePeer) {
  std::unique_ptr<RvClientSession> session(CreatePersistentClientSession());
  ASSERT_TRUE(session->Open(address_, ConnSettings(1)));
  RvAgentStatusClient status;
  auto const start = steady_clock::now();
  EXPECT_THROW(session->Execute(&status, InMilliseconds(1500)), base::RvTimedOut);
  auto const elapsed = steady_clock::now() - start;
  EXPECT_GE(elapsed, std::chrono::milliseconds(1400));
  EXPECT_LT(elapsed, std::chrono::milliseconds(4000));
  EXPECT_TRUE(log_.Contains("CreateDonorPool:"));
}

TEST_F(PersistentClientPool, CancelledWaiterGivesUp) {
  RvPersistentClientPoolManager pool(Factory());
  ASSERT_TRUE(pool.Open({address_}, ConnSettings(1), true));
  ASSERT_TRUE(pool.RunMaintainer());
  EXPECT_TRUE(pool.Cancel(0));
  std::atomic<unsigned long> waiterId{0};
  std::future<void> waiter = std::async(std::launch::async, [&] {
    waiterId = static_cast<unsigned long>(::pthread_self());
    pool.GetReady(InMilliseconds(20000));
  });
  ASSERT_TRUE(WaitFor([&] { return waiterId != 0 && log_.Contains("_WaitReady: num="); }));
  EXPECT_TRUE(pool.Cancel(waiterId));
  ASSERT_EQ(std::future_status::ready, waiter.wait_for(std::chrono::seconds(5)));
  EXPECT_THROW(waiter.get(), base::RvThreadCanceled);
}

// A request for a thread that is not waiting is not acknowledged, but stays: that thread gives
// up the next time it would wait.
TEST_F(PersistentClientPool, UnacknowledgedCancelHitsTheNextWait) {
  RvPersistentClientPoolManager pool(Factory());
  ASSERT_TRUE(pool.Open({address_}, ConnSettings(1), true));
  ASSERT_TRUE(pool.RunMaintainer());
  auto const start = steady_clock::now();
  EXPECT_FALSE(pool.Cancel(static_cast<unsigned long>(::pthread_self())));
  EXPECT_GE(steady_clock::now() - start, std::chrono::milliseconds(2900));
  EXPECT_TRUE(log_.Contains("thread is timed out"));
  auto const again = steady_clock::now();
  EXPECT_THROW(pool.GetReady(InMilliseconds(20000)), base::RvThreadCanceled);
  EXPECT_LT(steady_clock::now() - again, std::chrono::seconds(1));
}

// WakeUpAll returns only once the sleepers have left; they leave with true.
TEST_F(PersistentClientPool, WakeUpAllEndsSleeps) {
  RvPersistentClientPoolManager pool(Factory());
  ASSERT_TRUE(pool.Open({address_}, ConnSettings(0), true));
  ASSERT_TRUE(pool.RunMaintainer());
  std::future<bool> sleeper = std::async(std::launch::async, [&] { return pool.Sleep(InMilliseconds(20000)); });
  ASSERT_TRUE(WaitFor([&] { return log_.Contains("RvPersistentPoolManager::Sleep: "); }));
  pool.WakeUpAll();
  ASSERT_EQ(std::future_status::ready, sleeper.wait_for(std::chrono::seconds(5)));
  EXPECT_TRUE(sleeper.get());
}

// The target set from outside is met by the maintainer: up by connecting, down by closing
// idle connections.
// TCP: with the server pool's backlog of 0 a Unix-domain connect made while another still
// waits to be accepted is refused, and nobody here would make the maintainer try again.
TEST_F(PersistentClientPool, CorrectedTargetIsMetBothWays) {
  std::string const address = "inet:" + std::to_string(FreePort()) + "@127.0.0.1";
  agent_double_t server(address, agent_handlers_t());
  RvPersistentClientPoolManager pool(Factory());
  ASSERT_TRUE(pool.Open({address}, ConnSettings(1, 0, 60, false), true));
  ASSERT_TRUE(pool.RunMaintainer());
  EXPECT_EQ(1u, pool.GetTotal());
  pool.CorrectConnectionsNum(3);
  EXPECT_TRUE(WaitFor([&] { return pool.GetTotal() == 3; }));
  pool.CorrectConnectionsNum(0);
  EXPECT_TRUE(WaitFor([&] { return pool.GetTotal() == 0; }));
  EXPECT_EQ(0u, pool.GetCurrTarget());
}

// Two statistics records in a row: the second starts from zero.
TEST_F(PersistentClientPool, StatisticsRecordsStartFromZero) {
  agent_double_t server(address_, agent_handlers_t());
  RvClientSession session(new RvPersistentClientPoolManager(Factory()));
  ASSERT_TRUE(session.Open(address_, ConnSettings(1, 1, 10, true)));
  RvAgentStatusClient status;
  ASSERT_TRUE(session.Execute(&status, InMilliseconds(5000)));
  std::string const path = dir_.file("stat");
  session.DumpStat(path);
  session.DumpStat(path);
  std::ifstream in(path);
  std::string const text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(1u, Count(text, "total created = 1 ("));
  EXPECT_EQ(1u, Count(text, "total created = 0 (0 num/sec)"));
  EXPECT_EQ(2u, Count(text, "closed: 0 (0 num/sec)"));
  EXPECT_EQ(2u, Count(text, "current = 1"));
  EXPECT_EQ(1u, Count(text, "avg number = 1\n"));
}

// The maintain loop reports a command it does not know and goes on serving.
TEST_F(PersistentClientPool, MaintainerReportsUnknownCommandAndGoesOn) {
  HeldPool pool(Factory());
  ASSERT_TRUE(pool.Open({address_}, ConnSettings(0), true));
  ASSERT_TRUE(pool.RunMaintainer());
  pool.Send(0x103);
  ASSERT_TRUE(WaitFor([&] { return log_.Contains("Maintain: unknown control command -> 259"); }));
  int const passes = pool.Passes();
  pool.WakeUp();
  EXPECT_TRUE(WaitFor([&] { return pool.Passes() > passes; }));
}

// Commands still queued when the stop comes are dropped: the maintainer ends after the pass it
// is in, without a pass for each of them.
TEST_F(PersistentClientPool, StopDropsQueuedCommands) {
  HeldPool pool(Factory());
  ASSERT_TRUE(pool.Open({address_}, ConnSettings(0), true));
  ASSERT_TRUE(pool.RunMaintainer());
  pool.Hold();
  pool.WakeUp();
  ASSERT_TRUE(WaitFor([&] { return pool.Holding(); }));
  pool.Send(kCtlConnectionReleased);
  pool.Send(kCtlConnectionClosed);
  pool.Send(kCtlWakeUp);
  int const passes = pool.Passes();
  std::future<bool> stop = std::async(std::launch::async, [&] { return pool.StopMaintainer(); });
  // Logged once the queue has been cleared, just before the stop is queued.
  ASSERT_TRUE(WaitFor([&] { return log_.Contains("set cmd to 0x101"); }));
  pool.Release();
  ASSERT_EQ(std::future_status::ready, stop.wait_for(std::chrono::seconds(10)));
  EXPECT_TRUE(stop.get());
  EXPECT_EQ(passes, pool.Passes());
  EXPECT_TRUE(log_.Contains("Maintain: got control command -> 0x101"));
  EXPECT_FALSE(log_.Contains("Maintain: got control command -> 0x10a"));
  EXPECT_FALSE(log_.Contains("Maintain: got control command -> 0x10b"));
}

// Counts how often a caller waiting for a connection wakes the maintainer.
template <class Pool>
class SliceCounting : public Pool {
public:
  using Pool::Pool;
  void WaitReady(base::RvTimeout const& timeout) { this->_WaitReady(timeout); }
  std::atomic<int> wakeUps{0};

protected:
  void _WakeUpMaintainer() override {
    ++wakeUps;
    Pool::_WakeUpMaintainer();
  }
};

// The client waits in one-second slices, at most the whole seconds of its timeout and at least
// one, waking the maintainer before each; the server waits once for the whole timeout, and
// leaves its maintainer alone: requests come from peers, not from the maintainer.
TEST(PersistentPoolWait, WaitReadyTakesItsSlices) {
  struct Row {
    char const* name;
    bool client;
    base::RvTimeout timeout;
    int wakeUps;
    int fromMs;  // the wait ends with RvTimedOut no earlier than this
    char const* logged;
  } const rows[] = {
      {"ClientThreeAndAHalfSeconds", true, base::RvTimeout(3500, base::RvTimeout::MILLISECONDS), 3, 2900,
       "_WaitReady: num=3 "},
      {"ClientInfinite", true, base::kTimeoutInfinite, 1, 900, "_WaitReady: num=1 is infinite=1"},
      {"ClientUnderASecond", true, base::RvTimeout(300, base::RvTimeout::MILLISECONDS), 1, 900,
       "_WaitReady: num=1 is infinite=0"},
      {"ServerWholeTimeout", false, base::RvTimeout(1500, base::RvTimeout::MILLISECONDS), 0, 1400,
       "_WaitReady: num=1 is infinite=0"},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    zu_test::temp_dir_t logDir;
    LogFile log(logDir);
    SliceCounting<RvPersistentClientPoolManager> client(Factory());
    SliceCounting<RvPersistentServerPoolManager> server(Factory());
    auto const start = steady_clock::now();
    if (row.client) {
      EXPECT_THROW(client.WaitReady(row.timeout), base::RvTimedOut);
    } else {
      EXPECT_THROW(server.WaitReady(row.timeout), base::RvTimedOut);
    }
    auto const elapsed = steady_clock::now() - start;
    EXPECT_EQ(row.wakeUps, row.client ? client.wakeUps.load() : server.wakeUps.load());
    EXPECT_GE(elapsed, std::chrono::milliseconds(row.fromMs));
    EXPECT_LT(elapsed, std::chrono::milliseconds(row.fromMs + 5000));
    EXPECT_TRUE(log.Contains(row.logged)) << log.Text();
  }
}

// A request that arrives while the server is suspended is served only after it resumes.
TEST(PersistentServerPool, RequestsWhileSuspendedAreServedAfterResume) {
  zu_test::temp_dir_t dir;
  std::string const address = "local:" + dir.file("agent.sock");
  std::atomic<int> served{0};
  agent_handlers_t handlers;
  handlers.status = [&served] {
    ++served;
    return RvAgentStatusServer::Answer(5, 0);
  };
  agent_double_t server(address, handlers);
  std::unique_ptr<RvClientSession> client(CreatePersistentClientSession());
  ASSERT_TRUE(client->Open(address, ConnSettings(1)));
  RvAgentStatusClient before;
  ASSERT_TRUE(client->Execute(&before, InMilliseconds(5000)));
  ASSERT_TRUE(server.session().Pause());
  RvAgentStatusClient held;
  std::future<bool> run = std::async(std::launch::async, [&] { return client->Execute(&held, InMilliseconds(20000)); });
  EXPECT_EQ(std::future_status::timeout, run.wait_for(std::chrono::milliseconds(500)));
  EXPECT_EQ(1, served.load());
  ASSERT_TRUE(server.session().Resume());
  ASSERT_EQ(std::future_status::ready, run.wait_for(std::chrono::seconds(15)));
  EXPECT_TRUE(run.get());
  EXPECT_EQ(5u, held.GetAgentStatus());
  EXPECT_EQ(2, served.load());
}

// A peer that connects and stops, before or inside its request, keeps no other client waiting,
// even with a single serving thread.
TEST(PersistentServerPool, SilentPeerDoesNotHoldOtherClients) {
  struct Row {
    char const* name;
    std::string sent;
  } const rows[] = {
      {"SendsNothing", ""},
      {"StopsInsideTheIdentifier", Bytes({0, 0})},
      {"StopsInsideTheRequest", Bytes({0, 0, 0x20, 0x03, 0, 0, 0, 1, 0, 0})},  // configuration read
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    zu_test::temp_dir_t dir;
    std::string const address = "local:" + dir.file("agent.sock");
    agent_double_t server(address, agent_handlers_t(), 1);
    boost::shared_ptr<RvIPC> silent = ConnectTo(address);
    if (!row.sent.empty()) silent->Send(row.sent, base::RvTimeout(5, base::RvTimeout::SECONDS));
    std::unique_ptr<RvClientSession> client(CreatePersistentClientSession());
    ASSERT_TRUE(client->Open(address, ConnSettings(1)));
    RvAgentStatusClient status;
    auto const start = steady_clock::now();
    EXPECT_TRUE(client->Execute(&status, InMilliseconds(10000)));
    EXPECT_LT(steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(1u, status.GetAgentStatus());
  }
}

// While the maximum of connections is held the server accepts no more; a peer beyond it is
// accepted as soon as one of the held connections goes.
TEST(PersistentServerPool, HoldsAtMostMaximumConnections) {
  zu_test::temp_dir_t logDir;
  LogFile log(logDir);
  // TCP: a Unix-domain listener with the pool's backlog of 0 refuses a waiting peer at once.
  std::string const address = "inet:" + std::to_string(FreePort()) + "@127.0.0.1";
  agent_double_t server(address, agent_handlers_t(), 2, ConnSettings(0, 2, 0, false));
  boost::shared_ptr<RvIPC> first = ConnectTo(address);
  ASSERT_TRUE(WaitFor([&] { return Count(log.Text(), "is placed into the e-pool") == 1; }));
  boost::shared_ptr<RvIPC> second = ConnectTo(address);
  ASSERT_TRUE(WaitFor([&] { return Count(log.Text(), "is placed into the e-pool") == 2; }));
  boost::shared_ptr<RvIPC> third = ConnectTo(address);  // completes in the backlog
  EXPECT_EQ(2u, Count(log.Text(), "is placed into the e-pool"));
  first->Close();
  ASSERT_TRUE(WaitFor([&] { return Count(log.Text(), "is placed into the e-pool") == 3; }));
  EXPECT_TRUE(log.Contains("ServProcessEstablishedPool: POLLIN and recv return <= 0") ||
              log.Contains("is closed or broken"));
}

// An address that cannot be listened on: a partial opening still succeeds on the others,
// a full one fails.
TEST(PersistentServerPool, PartialOpenToleratesAnAddressThatCannotListen) {
  zu_test::temp_dir_t dir;
  zu_test::temp_dir_t logDir;
  LogFile log(logDir);
  std::list<std::string> const addresses{"local:" + dir.file("missing/agent.sock"), "local:" + dir.file("agent.sock")};
  {
    RvPersistentServerPoolManager pool(Factory());
    EXPECT_TRUE(pool.Open(addresses, ConnSettings(0), true));
  }
  EXPECT_TRUE(log.Contains("can`t create a listening connection at local:" + dir.file("missing/agent.sock")));
  RvPersistentServerPoolManager pool(Factory());
  EXPECT_FALSE(pool.Open(addresses, ConnSettings(0), false));
}

// A client that never stops sending holds a server thread only until the end of its slice,
// although every read finds its bytes waiting.
TEST(PersistentServerPool, EndlessRequestIsCutAtTheSlice) {
  // TCP: its buffers let the client stay ahead of the reader, so bytes are always waiting.
  std::string const address = "inet:" + std::to_string(FreePort()) + "@127.0.0.1";
  std::atomic<bool> called{false};
  RvConfigStoreServer store([&called](RvConfigStoreServer::Request const&) {
    called = true;
    return true;
  });
  RvServerSession session(new RvPersistentServerPoolManager(Factory()));
  session.Register(&store);
  ASSERT_TRUE(session.Open(address, ConnSettings(0)));
  boost::shared_ptr<RvIPC> const client = ConnectTo(address);
  std::atomic<bool> stop{false};
  std::thread streamer([&] {
    base::RvTimeout const limit(5, base::RvTimeout::SECONDS);
    auto const start = steady_clock::now();
    // Application 7 "app", process 100; as many pairs as a request may hold, each with a
    // value of one MiB.
    std::string const head = Bytes({0, 0, 0x20, 0x0E, 0, 0, 0, 7, 0, 0, 0, 3, 'a', 'p', 'p', 0, 0, 0, 100, 0, 1, 0, 0});
    std::string const pair = Bytes({0, 0, 0, 1, 'k', 0, 0x10, 0, 0}) + std::string(1 << 20, 'v');
    try {
      client->Send(head, limit);
      while (!stop && steady_clock::now() - start < std::chrono::seconds(20)) client->Send(pair, limit);
    } catch (std::exception const&) {
      // The server hung up.
    }
  });
  std::chrono::steady_clock::duration held{};
  std::string ended;
  for (int slice = 0; slice < 40 && ended.empty(); ++slice) {
    auto const start = steady_clock::now();
    try {
      session.Execute(nullptr, InMilliseconds(500));
      ended = "served";
    } catch (base::RvThreadCanceled const&) {
      // A slice that found no request ready.
    } catch (std::exception const& e) {
      ended = e.what();
    }
    held = steady_clock::now() - start;
  }
  stop = true;
  streamer.join();
  EXPECT_NE(std::string::npos, ended.find("timed out")) << ended;
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(held).count(), 10000);
  EXPECT_FALSE(called);
}

// What a process out of descriptors does to a server pool's accepts, for as long as `on` is set.
struct Shortage {
  std::atomic<bool> on{false};
  std::atomic<int> attempts{0};
};

// A Unix-domain listener whose accept fails with EMFILE during a shortage; the peer stays
// waiting, as it does then.
class ShortListener : public RvUnixSocket {
public:
  explicit ShortListener(std::shared_ptr<Shortage> shortage) : shortage_(std::move(shortage)) {}
  boost::shared_ptr<RvIPC> Accept(int backlog, base::RvTimeout const& timeout) override {
    if (shortage_->on) {
      ++shortage_->attempts;
      throw base::RvSystemError("Socket::Accept", EMFILE);
    }
    return RvUnixSocket::Accept(backlog, timeout);
  }

private:
  std::shared_ptr<Shortage> shortage_;
};

// A persistent server pool that listens through ShortListeners.
class ShortOfDescriptorsPool : public RvPersistentServerPoolManager {
public:
  ShortOfDescriptorsPool(RvIpcFactory const& factory, std::shared_ptr<Shortage> shortage)
      : RvPersistentServerPoolManager(factory), shortage_(std::move(shortage)) {}

protected:
  void _CreateDonorPool(std::list<std::string>::const_iterator first,
                        std::list<std::string>::const_iterator last) override {
    for (; first != last; ++first) {
      boost::shared_ptr<RvIPC> listener(new ShortListener(shortage_));
      listener->SetLocalAddress(Factory().CreateAddress(*first));
      listener->SetRemoteAddress(boost::make_shared<RvUnixSocketAddress>(std::string()));
      listener->SetServerRole(true);
      listener->Create();
      listener->Listen(m_listen_backlog);
      boost::lock_guard<boost::mutex> lock(m_donor_mutex);
      m_donor.push_back(listener);
    }
  }

private:
  std::shared_ptr<Shortage> shortage_;
};

// Out of descriptors, the server pool cannot accept a waiting peer: it pauses before it tries
// again instead of spinning, reports each spell once, and serves the peer once descriptors
// are free again.
TEST(PersistentServerPool, OutOfDescriptorsPausesAndReportsOncePerSpell) {
  zu_test::temp_dir_t dir;
  zu_test::temp_dir_t logDir;
  LogFile log(logDir);
  std::string const address = "local:" + dir.file("agent.sock");
  std::shared_ptr<Shortage> const shortage = std::make_shared<Shortage>();
  RvAgentStatusServer status([] { return RvAgentStatusServer::Answer(3, 4); });
  RvServerSession session(new ShortOfDescriptorsPool(Factory(), shortage));
  session.Register(&status);
  // The slices bound the wait for a request; an exchange gets time of its own.
  session.SetServerTimeout(base::RvTimeout(10, base::RvTimeout::SECONDS));
  ASSERT_TRUE(session.Open(address, ConnSettings(0)));
  zu_test::server_threads_t threads(session, 1);
  base::RvTimeout const limit(10, base::RvTimeout::SECONDS);
  for (std::size_t spell = 1; spell <= 2; ++spell) {
    SCOPED_TRACE("spell " + std::to_string(spell));
    shortage->on = true;
    int const before = shortage->attempts;
    boost::shared_ptr<RvIPC> const peer = ConnectTo(address);
    peer->Send(Bytes({0, 0, 0x20, 0x11}), limit);
    ASSERT_TRUE(WaitFor([&] { return shortage->attempts > before; }));
    // The spell goes on for a while: a pool that does not pause tries thousands of times.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    int const attempts = shortage->attempts - before;
    shortage->on = false;
    std::string answer(16, '\0');
    ASSERT_TRUE(peer->Receive(answer, limit));
    EXPECT_EQ(HexBytes(Bytes({0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 4})), HexBytes(answer));
    // A pause of a fifth of a second leaves room for about six attempts.
    EXPECT_LE(attempts, 12);
    EXPECT_EQ(spell, Count(log.Text(), "can`t establishes new connection")) << log.Text().substr(0, 4000);
  }
  threads.stop();
  EXPECT_TRUE(threads.failures().empty());
}

// A server thread whose deadline has passed gives up instead of waiting without a limit.
TEST(PersistentServerPool, PassedDeadlineEndsGetReady) {
  zu_test::temp_dir_t dir;
  RvPersistentServerPoolManager pool(Factory());
  ASSERT_TRUE(pool.Open({"local:" + dir.file("agent.sock")}, ConnSettings(0), true));
  ASSERT_TRUE(pool.RunMaintainer());
  std::future<void> waiter = std::async(std::launch::async, [&] { pool.GetReady(base::RvDeadline()); });
  ASSERT_EQ(std::future_status::ready, waiter.wait_for(std::chrono::seconds(5)));
  EXPECT_THROW(waiter.get(), base::RvTimedOut);
}

}  // namespace
}  // namespace test
}  // namespace ipc
}  // namespace ravlo
