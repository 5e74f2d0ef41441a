#include "base/RvDeadline.h"
#include "base/RvException.h"
#include "base/RvTimeout.h"
#include "ipc/ConnSettings.h"
#include "ipc/RvClientSession.h"
#include "ipc/RvDdpUnit.h"
#include "ipc/RvIPC.h"
#include "ipc/RvIpcError.h"
#include "ipc/RvIpcFactory.h"
#include "ipc/RvOnDemandClientPoolManager.h"
#include "ipc/RvSessionExceptions.h"
#include "ipc/RvSingleton.h"
#include "ipc/kelpd/RvAgentStatus.h"
#include "ipc/rv_pool_persistent/RvPersistentClientPoolManager.h"
#include "ipc/tests/RawPeer.h"
#include "ipc/tests/SessionFixtures.h"
#include "ipc/tests/TransportFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ravlo {
namespace ipc {
namespace {

using base::RvDeadline;
using base::RvTimeout;
using patterns::RvSingleton;
using test::WaitFor;

// The order in which things happened, across threads.
class Journal {
public:
  void Note(std::string const& what) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(what);
  }
  std::vector<std::string> Entries() {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
  }
  bool Has(std::string const& what) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::string const& entry : entries_) {
      if (entry == what) return true;
    }
    return false;
  }

private:
  std::mutex mutex_;
  std::vector<std::string> entries_;
};

// The on-demand client pool, telling when a session starts to stop it and when it is deleted.
class WatchedPool : public RvOnDemandClientPoolManager {
public:
  explicit WatchedPool(Journal& journal)
      : RvOnDemandClientPoolManager(*RvSingleton<RvIpcFactory>::instance()), journal_(journal) {}
  ~WatchedPool() override { journal_.Note("pool deleted"); }
  bool StopMaintainer() override {
    journal_.Note("stopping");
    return RvOnDemandClientPoolManager::StopMaintainer();
  }

protected:
  // Noted before the wait begins; a state change posted in between still reaches the waiter,
  // since a broadcast stays posted for threads that arrive later.
  void _WaitMax(RvDeadline const& deadline) override {
    if (GetMaxIpc() != 0 && m_in_use.Value() >= GetMaxIpc()) journal_.Note("waiting for a place");
    RvOnDemandClientPoolManager::_WaitMax(deadline);
  }

private:
  Journal& journal_;
};

// A client pool whose caller, having found every place taken, goes on into its wait only once
// the pool has been closed: a close that overtakes a caller on its way into the wait.
class OvertakenPool : public RvOnDemandClientPoolManager {
public:
  explicit OvertakenPool(Journal& journal)
      : RvOnDemandClientPoolManager(*RvSingleton<RvIpcFactory>::instance()), journal_(journal) {}
  bool Close() override {
    bool const closed = RvOnDemandClientPoolManager::Close();
    journal_.Note("pool closed");
    return closed;
  }

protected:
  void _WaitMax(RvDeadline const& deadline) override {
    if (GetMaxIpc() != 0 && m_in_use.Value() >= GetMaxIpc()) {
      journal_.Note("waiting for a place");
      EXPECT_TRUE(WaitFor([&] { return journal_.Has("pool closed"); }));
    }
    RvOnDemandClientPoolManager::_WaitMax(deadline);
  }

private:
  Journal& journal_;
};

// The test protocol, noting when its answer has been read.
class NotingClient : public test::AddOneClient {
public:
  NotingClient(Journal& journal) : AddOneClient(1, "slow"), journal_(journal) {}
  bool ParseResponse(RvPDU* response) override {
    bool const ok = AddOneClient::ParseResponse(response);
    journal_.Note("answer read");
    return ok;
  }

private:
  Journal& journal_;
};

// A peer that answers one request of the test protocol when told to.
class HeldPeer {
public:
  explicit HeldPeer(std::string const& spec) : listener_(test::Listen(spec)) {
    thread_ = std::thread([this] {
      RvTimeout const limit(10, RvTimeout::SECONDS);
      boost::shared_ptr<RvIPC> connection = listener_->Accept(16, limit);
      RvDdpUnit request;
      boost::shared_ptr<RvIPC> transport = connection;
      request.SetTransport(transport);
      request.SetDeadline(RvDeadline(limit));
      request.GetInt32();  // the identifier
      std::uint32_t const value = request.GetInt32();
      std::string const tag = request.GetString();
      got_request = true;
      std::unique_lock<std::mutex> lock(mutex_);
      release_.wait(lock, [this] { return released_; });
      RvDdpUnit response;
      response.SetTransport(transport);
      response.AddInt32(value + 1);
      response.AddString(tag);
      response.Push();
    });
  }
  ~HeldPeer() {
    Answer();
    thread_.join();
  }
  void Answer() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    release_.notify_all();
  }
  std::atomic<bool> got_request{false};

private:
  boost::shared_ptr<RvIPC> listener_;
  std::mutex mutex_;
  std::condition_variable release_;
  bool released_ = false;
  std::thread thread_;
};

TEST(SessionLifetime, DestructionWaitsForTheExchangeInFlight) {
  zu_test::temp_dir_t dir;
  std::string const spec = "local:" + dir.file("held.sock");
  HeldPeer peer(spec);
  Journal journal;
  RvClientSession* session = new RvClientSession(new WatchedPool(journal));
  session->Open(spec, ConnSettings(1));
  NotingClient request(journal);
  std::future<bool> exchange =
      std::async(std::launch::async, [&] { return session->Execute(&request, base::kDeadlineInfinite); });
  ASSERT_TRUE(WaitFor([&] { return peer.got_request.load(); }));
  std::future<void> destruction = std::async(std::launch::async, [&] { delete session; });
  ASSERT_TRUE(WaitFor([&] { return journal.Has("stopping"); }));
  peer.Answer();
  EXPECT_TRUE(exchange.get());
  destruction.get();
  EXPECT_EQ(request.answer, 2u);
  EXPECT_EQ(journal.Entries(), (std::vector<std::string>{"stopping", "answer read", "pool deleted"}));
}

// A caller finds the one place taken and waits for it; the session is closed meanwhile. The
// caller must learn at once that the session was closed and never reach the peer, while
// Close still waits for the exchange in flight.
TEST(SessionLifetime, CloseTurnsAwayCallersWaitingForAPlace) {
  struct Row {
    char const* name;
    RvIfPoolManager* (*make_pool)(Journal& journal);
  } const rows[] = {
      // The caller is already waiting when the close comes.
      {"Waiting", [](Journal& journal) -> RvIfPoolManager* { return new WatchedPool(journal); }},
      // The close overtakes the caller on its way into the wait: the closed pool no longer
      // limits places nor knows an address.
      {"OvertakenOnItsWayToWait", [](Journal& journal) -> RvIfPoolManager* { return new OvertakenPool(journal); }},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    zu_test::temp_dir_t dir;
    std::string const spec = "local:" + dir.file("full.sock");
    HeldPeer peer(spec);
    Journal journal;
    RvClientSession session(row.make_pool(journal));
    session.Open(spec, ConnSettings(1));  // one place only
    NotingClient held(journal);
    std::future<bool> first =
        std::async(std::launch::async, [&] { return session.Execute(&held, base::kDeadlineInfinite); });
    ASSERT_TRUE(WaitFor([&] { return peer.got_request.load(); }));
    test::AddOneClient queued(5, "queued");
    std::future<bool> second =
        std::async(std::launch::async, [&] { return session.Execute(&queued, base::kDeadlineInfinite); });
    ASSERT_TRUE(WaitFor([&] { return journal.Has("waiting for a place"); }));
    std::future<bool> closing = std::async(std::launch::async, [&] { return session.Close(); });
    // The caller waiting for a place leaves as soon as the session is closed...
    EXPECT_THROW(second.get(), base::RvSessionClosed);
    // ...while Close still waits for the exchange in flight.
    EXPECT_EQ(closing.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    peer.Answer();
    EXPECT_TRUE(first.get());
    EXPECT_TRUE(closing.get());
    EXPECT_EQ(queued.answer, 0u);
  }
}

// A call without a deadline is blocked on a peer that took its request and stays silent.
// Closing or destroying the session must not wait for it for ever: after the grace that
// exchanges get, their connections are shut down, the call fails with a closed connection and
// the close returns.
TEST(SessionLifetime, CloseEndsACallBlockedOnASilentPeer) {
  struct Row {
    char const* name;
    bool destroy;  // otherwise Close
  } const rows[] = {{"Close", false}, {"Destroy", true}};
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    zu_test::temp_dir_t dir;
    test::RawPeer peer(dir.file("silent.sock"));
    RvClientSession* session = CreatePersistentClientSession();
    session->Open(peer.Spec(), ConnSettings(1));
    peer.Accept();
    kelpd::RvAgentStatusClient status;
    std::future<bool> call =
        std::async(std::launch::async, [&] { return session->Execute(&status, base::kDeadlineInfinite); });
    peer.Read(4);  // the request arrived; no answer follows
    std::future<void> closing = std::async(std::launch::async, [&] {
      if (row.destroy) {
        delete session;
      } else {
        session->Close();
      }
    });
    if (closing.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      ADD_FAILURE() << "the close still waits for the blocked call";
      peer.Drop();  // lets the call, and so the close, end
    }
    closing.get();
    EXPECT_THROW(call.get(), RvIpcErrorClosed);
    if (!row.destroy) delete session;
  }
}

TEST(SessionLifetime, AddressListChangesWhileCallersConnect) {
  zu_test::temp_dir_t dir;
  std::string const a = "local:" + dir.file("a.sock");
  std::string const b = "local:" + dir.file("b.sock");
  test::TestServer server_a(a, 2);
  test::TestServer server_b(b, 2);
  std::unique_ptr<RvSession> client = test::MakeClient();
  client->Open(std::list<std::string>{b}, ConnSettings(0), nullptr);
  std::atomic<bool> done{false};
  std::atomic<int> failed{0};
  std::atomic<int> served{0};
  std::mutex reasons_mutex;
  std::string reasons;
  std::vector<std::thread> callers;
  for (int t = 0; t < 6; ++t) {
    callers.emplace_back([&, t] {
      for (int i = 0; !done || i < 10; ++i) {
        test::AddOneClient request(static_cast<std::uint32_t>(i), std::to_string(t));
        try {
          if (client->Execute(&request, RvDeadline(RvTimeout(10, RvTimeout::SECONDS))) &&
              request.answer == static_cast<std::uint32_t>(i) + 1) {
            ++served;
          } else {
            ++failed;
          }
        } catch (std::exception const& e) {
          ++failed;
          std::lock_guard<std::mutex> lock(reasons_mutex);
          reasons += std::string(e.what()) + "\n";
        }
      }
    });
  }
  // Every list holds b, so every walk finds a server, whatever the list looks like meanwhile.
  for (int round = 0; round < 300; ++round) {
    client->Open(round % 2 ? std::list<std::string>{b} : std::list<std::string>{a, b, a + "x"}, ConnSettings(0),
                 nullptr);
  }
  done = true;
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(failed, 0) << reasons;
  EXPECT_GE(served, 60);
  EXPECT_TRUE(client->Close());
}

}  // namespace
}  // namespace ipc
}  // namespace ravlo
