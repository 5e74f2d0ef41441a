// Every client message, sent through a persistent client session, against a peer that speaks plain POSIX sockets and hand-written bytes.
#include "base/RvException.h"
#include "base/RvDeadline.h"
#include "base/RvTime.h"
#include "ipc/RvIpcFactory.h"
#include "ipc/RvSingleton.h"
#include "ipc/kelpd/RvAgentStatus.h"
#include "ipc/kelpd/RvConfig.h"
#include "ipc/kelpd/RvConfigStore.h"
#include "ipc/kelpd/RvGlobalstat.h"
#include "ipc/kelpd/RvIAm.h"
#include "ipc/kelpd/RvRights.h"
#include "ipc/kelpd/RvSubscribe.h"
#include "ipc/kelpd/RvVirstat.h"
#include "ipc/kelpd/RvVirstatEx.h"
#include "ipc/rv_pool_persistent/RvPersistentClientPoolManager.h"
#include "ipc/tests/KelpdTestSupport.h"
#include "ipc/tests/RawPeer.h"
#include "ipc/tests/TransportFixtures.h"
#include "test_support/wait_until.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>

namespace ravlo {
namespace ipc {
namespace test {
namespace {

using namespace kelpd;
using base::RvTimedOut;

// Application id 7, name "app", process id 100: the head most rows share.
std::string const kHead = Bytes({0, 0, 0, 7, 0, 0, 0, 3, 'a', 'p', 'p', 0, 0, 0, 100});
std::string const kAccepted = Bytes({0, 0, 0, 2, 0, 0, 0, 1});

struct WireCase {
  char const* name;
  std::function<std::unique_ptr<RvClientProtocol>()> make;
  std::string request;   // what the peer must read, identifier first
  std::string response;  // what the peer answers
  bool result;           // what the exchange answers
  std::function<void(RvClientProtocol&)> check;
};

template <class T>
T& As(RvClientProtocol& p) {
  return dynamic_cast<T&>(p);
}

std::vector<WireCase> WireCases() {
  return {
      {"ConfigRead", [] { return std::unique_ptr<RvClientProtocol>(new RvConfigClient(7, "app", 100, false)); },
       Bytes({0, 0, 0x20, 0x03, 0, 0, 0, 1}) + kHead, kAccepted + Bytes({0, 0, 0, 1, 0, 0, 0, 1, 'k', 0, 0, 0, 1, 'v'}),
       true,
       [](RvClientProtocol& p) {
         EXPECT_EQ((std::map<std::string, std::string>{{"k", "v"}}), As<RvConfigClient>(p).GetParams());
       }},
      {"ConfigReadKindThree", [] { return std::unique_ptr<RvClientProtocol>(new RvConfigClient(7, "app", 100, true)); },
       Bytes({0, 0, 0x20, 0x03, 0, 0, 0, 3}) + kHead, kAccepted + Bytes({0, 0, 0, 0}), true,
       [](RvClientProtocol& p) { EXPECT_TRUE(As<RvConfigClient>(p).GetParams().empty()); }},
      {"ConfigStoreSortsKeys",
       [] {
         return std::unique_ptr<RvClientProtocol>(new RvConfigStoreClient(7, "app", 100, {{"b", "2"}, {"a", "1"}}));
       },
       Bytes({0, 0, 0x20, 0x0E}) + kHead +
           Bytes({0, 0, 0, 2, 0, 0, 0, 1, 'a', 0, 0, 0, 1, '1', 0, 0, 0, 1, 'b', 0, 0, 0, 1, '2'}),
       kAccepted, true, nullptr},
      {"ConfigStoreWithoutMap",
       [] { return std::unique_ptr<RvClientProtocol>(new RvConfigStoreClient(7, "app", 100)); },
       Bytes({0, 0, 0x20, 0x0E}) + kHead + Bytes({0, 0, 0, 0}), kAccepted, true, nullptr},
      {"Rights",
       [] {
         return std::unique_ptr<RvClientProtocol>(new RvRightsClient(7, "app", {54, 47}, 100));
       },
       Bytes({0, 0, 0x20, 0x0F}) + kHead + Bytes({0, 0, 0, 2, 0, 0, 0, 54, 0, 0, 0, 47}),
       // (47, allowed), (54, refused), then 54 again: the later flag wins
       kAccepted + Bytes({0, 0, 0, 3, 0, 0, 0, 47, 0, 0, 0, 1, 0, 0, 0, 54, 0, 0, 0, 1, 0, 0, 0, 54, 0, 0, 0, 0}), true,
       [](RvClientProtocol& p) {
         EXPECT_TRUE(As<RvRightsClient>(p).HaveRight(47));
         EXPECT_FALSE(As<RvRightsClient>(p).HaveRight(54));
         EXPECT_THROW(As<RvRightsClient>(p).HaveRight(50), base::RvException);
       }},
      {"AgentStatus", [] { return std::unique_ptr<RvClientProtocol>(new RvAgentStatusClient); },
       Bytes({0, 0, 0x20, 0x11}), kAccepted + Bytes({0, 0, 0, 5, 0, 0, 0, 9}), true,
       [](RvClientProtocol& p) {
         EXPECT_EQ(5u, As<RvAgentStatusClient>(p).GetAgentStatus());
         EXPECT_EQ(9u, As<RvAgentStatusClient>(p).GetAgentStatusCode());
       }},
      {"Subscribe", [] { return std::unique_ptr<RvClientProtocol>(new RvSubscribeClient(7, "app", "/s", 100)); },
       Bytes({0, 0, 0x20, 0x10}) + kHead + Bytes({0, 0, 0, 2, '/', 's'}), kAccepted, true, nullptr},
      {"IAmEmptyStrings", [] { return std::unique_ptr<RvClientProtocol>(new RvIAmClient(7, "app", "", "", 100)); },
       Bytes({0, 0, 0x20, 0x12}) + kHead + Bytes({0, 0, 0, 0, 0, 0, 0, 0}), kAccepted, true, nullptr},
      {"IAm", [] { return std::unique_ptr<RvClientProtocol>(new RvIAmClient(7, "app", "u", "cmd", 100)); },
       Bytes({0, 0, 0x20, 0x12}) + kHead + Bytes({0, 0, 0, 1, 'u', 0, 0, 0, 3, 'c', 'm', 'd'}), kAccepted, true,
       nullptr},
      {"Virstat",
       [] {
         // The lists are gone before the request is built: the client must hold copies.
         std::vector<ObjectInfo> objects(1);
         objects[0].objectname = "x";
         objects[0].object_type = 1;
         std::vector<UrlInfo> urls(1);
         urls[0].url = "u";
         urls[0].items = {"i"};
         return std::unique_ptr<RvClientProtocol>(new RvVirstatClient("o", objects, urls));
       },
       Bytes({0, 0, 0x20, 0x04, 0, 0, 0, 4, 0, 0, 0, 1, 'o', 0, 0, 0, 1, 0, 0, 0, 1, 'x',
              0, 0, 0,    1,    0, 0, 0, 1, 0, 0, 0, 1, 'u', 0, 0, 0, 1, 0, 0, 0, 1, 'i'}),
       Bytes({0, 0, 0, 1}), true, nullptr},
      {"VirstatEmptyLists",
       [] {
         return std::unique_ptr<RvClientProtocol>(
             new RvVirstatClient("o", std::vector<ObjectInfo>(), std::vector<UrlInfo>()));
       },
       Bytes({0, 0, 0x20, 0x04, 0, 0, 0, 4, 0, 0, 0, 1, 'o', 0, 0, 0, 0, 0, 0, 0, 0}), Bytes({0, 0, 0, 1}), true,
       nullptr},
      {"VirstatRefused",
       [] {
         return std::unique_ptr<RvClientProtocol>(
             new RvVirstatClient("", std::vector<ObjectInfo>(), std::vector<UrlInfo>()));
       },
       Bytes({0, 0, 0x20, 0x04, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), Bytes({0, 0, 0, 0}), false, nullptr},
      {"VirstatEx",
       [] {
         std::vector<ObjectInfoEx> objects{ObjectInfoEx("f", 0, "u", "v", 2, 3)};
         return std::unique_ptr<RvClientProtocol>(new RvVirstatExClient(objects));
       },
       Bytes({0, 0, 0x20, 0x13, 0, 0, 0, 1, 0,   0, 0, 1, 'f', 0, 0, 0, 0, 0,
              0, 0, 1,    'u',  0, 0, 0, 1, 'v', 0, 0, 0, 2,   0, 0, 0, 3}),
       Bytes({0, 0, 0, 1}), true, nullptr},
      {"VirstatExRefused",
       [] { return std::unique_ptr<RvClientProtocol>(new RvVirstatExClient(std::vector<ObjectInfoEx>())); },
       Bytes({0, 0, 0x20, 0x13, 0, 0, 0, 0}), Bytes({0, 0, 0, 0}), false, nullptr},
      {"GlobalstatRefusedStillSucceeds",
       [] {
         std::vector<StatInfo> counters{StatInfo(1, 2), StatInfo(3, 0)};
         return std::unique_ptr<RvClientProtocol>(new RvGlobalstatClient(counters));
       },
       Bytes({0, 0, 0x20, 0x05, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0}), Bytes({0, 0, 0, 0}), true,
       [](RvClientProtocol& p) { EXPECT_FALSE(As<RvGlobalstatClient>(p).GetResult()); }},
      {"GlobalstatAnyNonZeroAccepts",
       [] { return std::unique_ptr<RvClientProtocol>(new RvGlobalstatClient(std::vector<StatInfo>())); },
       Bytes({0, 0, 0x20, 0x05, 0, 0, 0, 0}), Bytes({0, 0, 0, 7}), true,
       [](RvClientProtocol& p) { EXPECT_TRUE(As<RvGlobalstatClient>(p).GetResult()); }},
  };
}

class KelpdWire : public ::testing::TestWithParam<bool> {
protected:
  KelpdWire()
      : peer_(GetParam() ? std::unique_ptr<RawPeer>(new RawPeer(dir_.file("agent.sock")))
                         : std::unique_ptr<RawPeer>(new RawPeer())),
        client_(*peer_) {}

  // After a failed exchange the session closes the connection and the pool makes a new one.
  void ExpectReconnect() {
    EXPECT_EQ("", HexBytes(peer_->ReadUntilClosed()));
    peer_->Accept();
  }

  zu_test::temp_dir_t dir_;
  std::unique_ptr<RawPeer> peer_;
  SessionOnPeer client_;
};

// All rows run over the one pooled connection, except that a failed exchange costs it.
TEST_P(KelpdWire, ClientSendsExactRequestAndReadsExactResponse) {
  for (WireCase const& row : WireCases()) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<RvClientProtocol> client = row.make();
    std::future<bool> run = client_.Start(*client, InMilliseconds(5000));
    EXPECT_EQ(HexBytes(row.request), HexBytes(peer_->Read(row.request.size())));
    peer_->Write(row.response);
    EXPECT_EQ(row.result, run.get());
    if (row.check) row.check(*client);
    if (!row.result) ExpectReconnect();
  }
}

// The head carries the caller's own process id when the constructor is given 0.
TEST_P(KelpdWire, ProcessIdZeroSendsOwnId) {
  RvSubscribeClient client(7, "app", "", 0);
  std::future<bool> run = client_.Start(client, InMilliseconds(5000));
  std::string const expected =
      Bytes({0, 0, 0x20, 0x10, 0, 0, 0, 7, 0, 0, 0, 3, 'a', 'p', 'p'}) + OwnPidBytes() + Bytes({0, 0, 0, 0});
  EXPECT_EQ(HexBytes(expected), HexBytes(peer_->Read(expected.size())));
  peer_->Write(kAccepted);
  EXPECT_TRUE(run.get());
}

struct TypedCase {
  char const* cls;
  std::function<std::unique_ptr<RvClientProtocol>()> make;
  std::size_t requestSize;
};

std::vector<TypedCase> TypedCases() {
  return {
      {"ConfigClient", [] { return std::unique_ptr<RvClientProtocol>(new RvConfigClient(7, "app", 100, false)); },
       4 + 4 + kHead.size()},
      {"ConfigStoreClient", [] { return std::unique_ptr<RvClientProtocol>(new RvConfigStoreClient(7, "app", 100)); },
       4 + kHead.size() + 4},
      {"RightsClient", [] { return std::unique_ptr<RvClientProtocol>(new RvRightsClient(7, "app", {}, 100)); },
       4 + kHead.size() + 4},
      {"AgentStatusClient", [] { return std::unique_ptr<RvClientProtocol>(new RvAgentStatusClient); }, 4},
      {"SubscribeClient", [] { return std::unique_ptr<RvClientProtocol>(new RvSubscribeClient(7, "app", "", 100)); },
       4 + kHead.size() + 4},
      {"IAmClient", [] { return std::unique_ptr<RvClientProtocol>(new RvIAmClient(7, "app", "", "", 100)); },
       4 + kHead.size() + 8},
  };
}

TEST_P(KelpdWire, TypedClientsRefuseWrongTypeAndErrorCode) {
  struct Answer {
    char const* name;
    std::string bytes;
    std::string suffix;
  } const answers[] = {
      {"RefusedCode", Bytes({0, 0, 0, 2, 0, 0, 0, 2}), "::ParseResponse - invalid response code"},
      {"TypeOne", Bytes({0, 0, 0, 1}), "::invalid response type ->1"},
      {"TypeAllOnes", Bytes({0xff, 0xff, 0xff, 0xff}), "::invalid response type ->-1"},
  };
  zu_test::temp_dir_t logDir;
  LogFile log(logDir);
  for (TypedCase const& row : TypedCases()) {
    for (Answer const& answer : answers) {
      SCOPED_TRACE(std::string(row.cls) + " " + answer.name);
      std::unique_ptr<RvClientProtocol> client = row.make();
      std::future<bool> run = client_.Start(*client, InMilliseconds(5000));
      peer_->Read(row.requestSize);
      peer_->Write(answer.bytes);
      EXPECT_THROW_TEXT(run.get(), std::string(row.cls) + answer.suffix);
      EXPECT_TRUE(log.Contains("in parse client response: " + std::string(row.cls) + answer.suffix));
      ExpectReconnect();
    }
  }
}

// A refused read leaves the map as it was although the server sent pairs behind the code.
TEST_P(KelpdWire, RefusedConfigReadLeavesParamsEmpty) {
  RvConfigClient client(7, "app", 100, false);
  std::future<bool> run = client_.Start(client, InMilliseconds(5000));
  peer_->Read(4 + 4 + kHead.size());
  peer_->Write(Bytes({0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 'k', 0, 0, 0, 1, 'v'}));
  EXPECT_THROW(run.get(), base::RvException);
  EXPECT_TRUE(client.GetParams().empty());
}

TEST_P(KelpdWire, StalledPeerEndsAtTheDeadline) {
  RvAgentStatusClient client;
  auto const start = std::chrono::steady_clock::now();
  std::future<bool> run = client_.Start(client, InMilliseconds(400));
  peer_->Read(4);
  peer_->Write(Bytes({0, 0, 0, 2, 0, 0}));  // half a field, then silence
  EXPECT_THROW(run.get(), RvTimedOut);
  auto const elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(elapsed, std::chrono::milliseconds(350));
  EXPECT_LT(elapsed, std::chrono::seconds(4));
  ExpectReconnect();
}

// A count beyond any real settings or rights list is refused as an oversized list is: the
// exchange fails before anything is kept for it, and the connection is dropped.
TEST_P(KelpdWire, OversizedCountsAreRefused) {
  struct Row {
    char const* name;
    std::function<std::unique_ptr<RvClientProtocol>()> make;
    std::size_t requestSize;
    std::function<bool(RvClientProtocol&)> empty;
  } const rows[] = {
      {"ConfigRead", [] { return std::unique_ptr<RvClientProtocol>(new RvConfigClient(7, "app", 100, false)); },
       8 + kHead.size(), [](RvClientProtocol& p) { return As<RvConfigClient>(p).GetParams().empty(); }},
      {"Rights", [] { return std::unique_ptr<RvClientProtocol>(new RvRightsClient(7, "app", {}, 100)); },
       8 + kHead.size(), [](RvClientProtocol& p) { return As<RvRightsClient>(p).GetRights().empty(); }},
  };
  std::string const counts[] = {Bytes({0, 1, 0, 1}), Bytes({0xff, 0xff, 0xff, 0xff})};
  for (Row const& row : rows) {
    for (std::string const& count : counts) {
      SCOPED_TRACE(std::string(row.name) + " " + HexBytes(count));
      std::unique_ptr<RvClientProtocol> client = row.make();
      std::future<bool> run = client_.Start(*client, InMilliseconds(5000));
      peer_->Read(row.requestSize);
      // One pair follows, so a reader that takes the count as it stands finds bytes to read.
      peer_->Write(kAccepted + count + Bytes({0, 0, 0, 1, 'k', 0, 0, 0, 1, 'v'}));
      try {
        run.get();
        ADD_FAILURE() << "accepted";
      } catch (base::RvException const& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("over the limit")) << e.what();
      }
      EXPECT_TRUE(row.empty(*client));
      ExpectReconnect();
    }
  }
}

// Answers a configuration read with as many pairs as an answer may hold, each with a value of
// one MiB (far more than can pass before any deadline of a test), until the client hangs up
// or twenty seconds have passed; the milliseconds from `start` until then. A client still
// reading after that is cut off, so that it ends.
long long AnswerWithoutEnd(RawPeer& peer, std::chrono::steady_clock::time_point start) {
  peer.Read(8 + kHead.size());
  peer.Write(kAccepted + Bytes({0, 1, 0, 0}));
  std::string const pair = Bytes({0, 0, 0, 1, 'k', 0, 0x10, 0, 0}) + std::string(1 << 20, 'v');
  bool hungUp = false;
  try {
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) peer.Write(pair);
  } catch (std::runtime_error const&) {
    hungUp = true;
  }
  long long const elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  if (!hungUp) peer.Drop();
  return elapsed;
}

// A peer that never stops sending cannot hold a call past its deadline, although every read
// finds its bytes waiting (always so over TCP, whose buffers let the peer stay ahead).
TEST_P(KelpdWire, EndlessAnswerEndsAtTheDeadline) {
  RvConfigClient client(7, "app", 100, false);
  auto const start = std::chrono::steady_clock::now();
  std::future<bool> run = client_.Start(client, InMilliseconds(500));
  long long const elapsed = AnswerWithoutEnd(*peer_, start);
  EXPECT_THROW(run.get(), RvTimedOut);
  EXPECT_LT(elapsed, 10000);
  ExpectReconnect();
}

// A persistent client pool that hands its connection out only once the caller's deadline has
// passed, as a pool busy until then would.
class LatePool : public RvPersistentClientPoolManager {
public:
  using RvPersistentClientPoolManager::RvPersistentClientPoolManager;
  boost::shared_ptr<RvIPC> GetReady(base::RvDeadline const& deadline) override {
    zu_test::wait_until([&deadline] { return !(base::RvTime() < deadline); });
    return RvPersistentClientPoolManager::GetReady(base::kDeadlineInfinite);
  }
};

// A deadline that runs out while the caller waits for its connection still holds for the
// exchange: it does not turn into no limit on the way.
TEST(KelpdDeadline, DeadlinePassedWhileWaitingForTheConnectionHoldsForTheExchange) {
  RawPeer peer;
  SessionOnPeer client(peer, new LatePool(*patterns::RvSingleton<RvIpcFactory>::instance()));
  RvConfigClient config(7, "app", 100, false);
  auto const start = std::chrono::steady_clock::now();
  std::future<bool> run = client.Start(config, InMilliseconds(300));
  long long const elapsed = AnswerWithoutEnd(peer, start);
  EXPECT_THROW(run.get(), RvTimedOut);
  EXPECT_LT(elapsed, 10000);
}

// The peer drops the idle connection: the pool notices, connects again, and the next
// request goes over the new connection.
TEST_P(KelpdWire, PeerClosingIdleConnectionIsReplaced) {
  peer_->Drop();
  peer_->Accept();
  RvAgentStatusClient client;
  std::future<bool> run = client_.Start(client, InMilliseconds(5000));
  EXPECT_EQ(HexBytes(Bytes({0, 0, 0x20, 0x11})), HexBytes(peer_->Read(4)));
  peer_->Write(kAccepted + Bytes({0, 0, 0, 1, 0, 0, 0, 2}));
  EXPECT_TRUE(run.get());
  EXPECT_EQ(1u, client.GetAgentStatus());
}

// The same after exchanges on the connection: once given back it is watched again, and the
// peer's close has it replaced before the next request.
TEST_P(KelpdWire, PeerClosingConnectionAfterAnExchangeIsReplaced) {
  std::string const answer = kAccepted + Bytes({0, 0, 0, 1, 0, 0, 0, 2});
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    RvAgentStatusClient client;
    std::future<bool> run = client_.Start(client, InMilliseconds(5000));
    EXPECT_EQ(HexBytes(Bytes({0, 0, 0x20, 0x11})), HexBytes(peer_->Read(4)));
    peer_->Write(answer);
    EXPECT_TRUE(run.get());
  }
  peer_->Drop();
  peer_->Accept();
  RvAgentStatusClient client;
  std::future<bool> run = client_.Start(client, InMilliseconds(5000));
  EXPECT_EQ(HexBytes(Bytes({0, 0, 0x20, 0x11})), HexBytes(peer_->Read(4)));
  peer_->Write(answer);
  EXPECT_TRUE(run.get());
}

// Bytes the peer sends unasked on an idle connection would be read as the answer to the
// next request; the pool drops that connection instead and connects again.
TEST_P(KelpdWire, UnexpectedBytesOnIdleConnectionDropIt) {
  peer_->Write(kAccepted + Bytes({0, 0, 0, 9, 0, 0, 0, 9}));
  ExpectReconnect();
  RvAgentStatusClient client;
  std::future<bool> run = client_.Start(client, InMilliseconds(5000));
  EXPECT_EQ(HexBytes(Bytes({0, 0, 0x20, 0x11})), HexBytes(peer_->Read(4)));
  peer_->Write(kAccepted + Bytes({0, 0, 0, 1, 0, 0, 0, 2}));
  EXPECT_TRUE(run.get());
  EXPECT_EQ(1u, client.GetAgentStatus());
}

INSTANTIATE_TEST_SUITE_P(Transports, KelpdWire, ::testing::Values(true, false), TransportName);

}  // namespace
}  // namespace test
}  // namespace ipc
}  // namespace ravlo
