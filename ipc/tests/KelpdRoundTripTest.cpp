// Every client message against its own server class, through a persistent client session
// and a server session over the persistent server pool.
#include "ipc/RvIPC.h"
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
#include "ipc/tests/SessionFixtures.h"
#include "ipc/tests/TransportFixtures.h"
#include "test_support/agent_double.h"

#include <gtest/gtest.h>

#include <memory>

namespace ravlo {
namespace ipc {
namespace test {
namespace {

using namespace kelpd;
using boost::tuples::get;
using boost::tuples::make_tuple;
using zu_test::agent_double_t;
using zu_test::agent_handlers_t;

// What the servers saw, written by their callbacks.
struct Seen {
  // Stays -1 until a callback writes it, so a check for zero or more shows the server saw a real
  // descriptor.
  int fd = -1;
  unsigned appId = 0;
  std::string appName;
  unsigned pid = 0;
  std::string peer;
  bool kind = false;
  std::string text1;
  std::string text2;
  std::map<std::string, std::string> params;
  std::vector<std::uint32_t> ids;
  std::vector<ObjectInfo> objects;
  std::vector<UrlInfo> urls;
  std::vector<ObjectInfoEx> objectsEx;
  std::vector<StatInfo> counters;
};

// The parameter picks the transport: true for a local socket in the test's directory, false for
// inet on a free port at 127.0.0.1.
class KelpdRoundTrip : public ::testing::TestWithParam<bool> {
protected:
  // Each handler copies its request tuple into seen_ and returns a fixed answer that the client
  // side can check.
  KelpdRoundTrip() {
    agent_handlers_t handlers;
    handlers.config = [this](RvConfigServer::Request const& r) {
      seen_.fd = get<0>(r);
      seen_.appId = get<1>(r);
      seen_.appName = get<2>(r);
      seen_.pid = get<3>(r);
      seen_.kind = get<4>(r);
      seen_.peer = get<5>(r);
      // "empty" maps to an empty value, which ConfigRead expects GetValue to refuse with an
      // exception.
      return RvConfigServer::Answer(true, {{"scan", "on"}, {"empty", ""}});
    };
    handlers.store = [this](RvConfigStoreServer::Request const& r) {
      seen_.fd = get<0>(r);
      seen_.appId = get<1>(r);
      seen_.appName = get<2>(r);
      seen_.pid = get<3>(r);
      seen_.peer = get<4>(r);
      seen_.params = get<5>(r);
      return true;
    };
    handlers.rights = [this](RvRightsServer::Request const& r) {
      seen_.fd = get<0>(r);
      seen_.appId = get<1>(r);
      seen_.appName = get<2>(r);
      seen_.pid = get<3>(r);
      seen_.peer = get<4>(r);
      seen_.ids = get<5>(r);
      std::map<std::uint32_t, bool> granted;
      // Grants only even identifiers: for {3, 2, 8} the answer maps 2 and 8 to true and 3 to
      // false.
      for (std::uint32_t id : seen_.ids) granted[id] = id % 2 == 0;
      return RvRightsServer::Answer(true, granted);
    };
    // Fixed status values that AgentStatus reads back as 3 and 4.
    handlers.status = [] { return RvAgentStatusServer::Answer(3, 4); };
    handlers.subscribe = [this](RvSubscribeServer::Request const& r) {
      seen_.fd = get<0>(r);
      seen_.appId = get<1>(r);
      seen_.appName = get<2>(r);
      seen_.pid = get<3>(r);
      seen_.peer = get<4>(r);
      seen_.text1 = get<5>(r);
      return true;
    };
    handlers.iam = [this](RvIAmServer::Request const& r) {
      seen_.fd = get<0>(r);
      seen_.appId = get<1>(r);
      seen_.appName = get<2>(r);
      seen_.pid = get<3>(r);
      seen_.text1 = get<4>(r);
      seen_.text2 = get<5>(r);
      return true;
    };
    handlers.virstat = [this](RvVirstatServer::Request const& r) {
      seen_.fd = get<0>(r);
      seen_.text1 = get<1>(r);
      seen_.objects = get<2>(r);
      seen_.urls = get<3>(r);
    };
    handlers.virstat_ex = [this](RvVirstatExServer::Request const& r) {
      seen_.fd = get<0>(r);
      seen_.objectsEx = get<1>(r);
    };
    handlers.globalstat = [this](RvGlobalstatServer::Request const& r) {
      seen_.fd = get<0>(r);
      seen_.counters = get<1>(r);
      return true;
    };
    std::string const address =
        GetParam() ? "local:" + dir_.file("agent.sock") : "inet:" + std::to_string(FreePort()) + "@127.0.0.1";
    // The server double is created before the client session opens the same address.
    server_.reset(new agent_double_t(address, handlers));
    client_.reset(CreatePersistentClientSession());
    client_->Open(address, ConnSettings(1));
  }

  // The client goes before the server double, and both go before seen_ and dir_, which the
  // callbacks and the socket path use.
  ~KelpdRoundTrip() override {
    client_.reset();
    server_.reset();
  }

  // One exchange of `client` through the persistent client session.
  bool Exchange(RvClientProtocol& client) { return client_->Execute(&client, InMilliseconds(5000)); }

  // The values each client in these tests is built with: application 11, name "panel", process
  // 4321.
  void ExpectHead() {
    EXPECT_GE(seen_.fd, 0);
    EXPECT_EQ(11u, seen_.appId);
    EXPECT_EQ("panel", seen_.appName);
    EXPECT_EQ(4321u, seen_.pid);
  }

  // The peer address text the server callbacks get: the client's end as the server sees it.
  void ExpectPeer() {
    // Checked only for inet; a local socket's peer text is not compared.
    if (!GetParam()) {
      EXPECT_NE(std::string::npos, seen_.peer.find("127.0.0.1")) << seen_.peer;
    }
  }

  zu_test::temp_dir_t dir_;
  Seen seen_;
  std::unique_ptr<agent_double_t> server_;
  std::unique_ptr<RvClientSession> client_;
};

TEST_P(KelpdRoundTrip, ConfigRead) {
  // The last argument arrives on the server as the kind flag.
  RvConfigClient client(11, "panel", 4321, true);
  ASSERT_TRUE(Exchange(client));
  ExpectHead();
  EXPECT_TRUE(seen_.kind);
  ExpectPeer();
  EXPECT_EQ("on", client.GetValue("scan"));
  EXPECT_THROW(client.GetValue("empty"), base::RvException);
}

TEST_P(KelpdRoundTrip, ConfigStore) {
  // The value with an embedded zero byte must come through with all three bytes.
  RvConfigStoreClient client(11, "panel", 4321, {{"a", "1"}, {"b", std::string("x\0y", 3)}});
  ASSERT_TRUE(Exchange(client));
  ExpectHead();
  ExpectPeer();
  EXPECT_EQ((std::map<std::string, std::string>{{"a", "1"}, {"b", std::string("x\0y", 3)}}), seen_.params);
}

TEST_P(KelpdRoundTrip, Rights) {
  // The server sees the identifiers in the order sent, while GetRights returns a map ordered by
  // identifier.
  RvRightsClient client(11, "panel", {3, 2, 8}, 4321);
  ASSERT_TRUE(Exchange(client));
  ExpectHead();
  EXPECT_EQ((std::vector<std::uint32_t>{3, 2, 8}), seen_.ids);
  EXPECT_EQ((RvRightsClient::Rights{{2, true}, {3, false}, {8, true}}), client.GetRights());
}

// This client carries no application fields, so no head check applies.
TEST_P(KelpdRoundTrip, AgentStatus) {
  RvAgentStatusClient client;
  ASSERT_TRUE(Exchange(client));
  EXPECT_EQ(3u, client.GetAgentStatus());
  EXPECT_EQ(4u, client.GetAgentStatusCode());
}

TEST_P(KelpdRoundTrip, Subscribe) {
  RvSubscribeClient client(11, "panel", "/home/u/.ravlo/agent-events", 4321);
  ASSERT_TRUE(Exchange(client));
  ExpectHead();
  ExpectPeer();
  EXPECT_EQ("/home/u/.ravlo/agent-events", seen_.text1);
}

TEST_P(KelpdRoundTrip, IAm) {
  RvIAmClient client(11, "panel", "user", "ravlo-zu --scan /tmp", 4321);
  ASSERT_TRUE(Exchange(client));
  ExpectHead();
  EXPECT_EQ("user", seen_.text1);
  EXPECT_EQ("ravlo-zu --scan /tmp", seen_.text2);
}

TEST_P(KelpdRoundTrip, Virstat) {
  std::vector<ObjectInfo> objects(2);
  objects[0].objectname = "/a";
  objects[0].object_type = 1;
  objects[1].objectname = "/b";
  objects[1].object_type = 2;
  std::vector<UrlInfo> urls(1);
  urls[0].url = "http://x";
  urls[0].items = {"one", "two"};
  // Two objects and one URL with two items, checked field by field on the server side.
  RvVirstatClient client("scanner", objects, urls);
  ASSERT_TRUE(Exchange(client));
  EXPECT_GE(seen_.fd, 0);
  EXPECT_EQ("scanner", seen_.text1);
  ASSERT_EQ(2u, seen_.objects.size());
  EXPECT_EQ("/b", seen_.objects[1].objectname);
  EXPECT_EQ(2u, seen_.objects[1].object_type);
  ASSERT_EQ(1u, seen_.urls.size());
  EXPECT_EQ((std::vector<std::string>{"one", "two"}), seen_.urls[0].items);
}

TEST_P(KelpdRoundTrip, VirstatEx) {
  // The constructor's fields in order are name, a zero field, user, infection name, infection type
  // and treatment, as checked below.
  RvVirstatExClient client({ObjectInfoEx("/f", 0, "user", "Eicar", 5, 6)});
  ASSERT_TRUE(Exchange(client));
  ASSERT_EQ(1u, seen_.objectsEx.size());
  ObjectInfoEx const& got = seen_.objectsEx[0];
  EXPECT_EQ("/f", got.objectname);
  EXPECT_EQ("user", got.username);
  EXPECT_EQ("Eicar", got.infection_name);
  EXPECT_EQ(5u, got.infection_type);
  EXPECT_EQ(6u, got.treatment);
}

TEST_P(KelpdRoundTrip, Globalstat) {
  // Each StatInfo is an identifier and a count: the first has count 10, the second has identifier
  // 2.
  RvGlobalstatClient client({StatInfo(1, 10), StatInfo(2, 0)});
  ASSERT_TRUE(Exchange(client));
  EXPECT_TRUE(client.GetResult());
  ASSERT_EQ(2u, seen_.counters.size());
  EXPECT_EQ(10u, seen_.counters[0].count);
  EXPECT_EQ(2u, seen_.counters[1].id);
}

// Client and server of one message share the identifier, and every message takes one round.
TEST_P(KelpdRoundTrip, PairsShareIdentifierAndOneRound) {
  // Clients, servers and identifiers are matched by index across the three arrays.
  std::unique_ptr<RvClientProtocol> const clients[] = {
      std::unique_ptr<RvClientProtocol>(new RvConfigClient(1, "", 1, false)),
      std::unique_ptr<RvClientProtocol>(new RvConfigStoreClient(1, "", 1)),
      std::unique_ptr<RvClientProtocol>(new RvRightsClient(1, "", {}, 1)),
      std::unique_ptr<RvClientProtocol>(new RvAgentStatusClient),
      std::unique_ptr<RvClientProtocol>(new RvSubscribeClient(1, "", "", 1)),
      std::unique_ptr<RvClientProtocol>(new RvIAmClient(1, "", "", "", 1)),
      std::unique_ptr<RvClientProtocol>(new RvVirstatClient("", {}, {})),
      std::unique_ptr<RvClientProtocol>(new RvVirstatExClient({})),
      std::unique_ptr<RvClientProtocol>(new RvGlobalstatClient({})),
  };
  // Default handlers are enough, since no exchange runs in this test.
  agent_handlers_t const handlers;
  std::unique_ptr<RvServerProtocol> const servers[] = {
      std::unique_ptr<RvServerProtocol>(new RvConfigServer(handlers.config)),
      std::unique_ptr<RvServerProtocol>(new RvConfigStoreServer(handlers.store)),
      std::unique_ptr<RvServerProtocol>(new RvRightsServer(handlers.rights)),
      std::unique_ptr<RvServerProtocol>(new RvAgentStatusServer(handlers.status)),
      std::unique_ptr<RvServerProtocol>(new RvSubscribeServer(handlers.subscribe)),
      std::unique_ptr<RvServerProtocol>(new RvIAmServer(handlers.iam)),
      std::unique_ptr<RvServerProtocol>(new RvVirstatServer(handlers.virstat)),
      std::unique_ptr<RvServerProtocol>(new RvVirstatExServer(handlers.virstat_ex)),
      std::unique_ptr<RvServerProtocol>(new RvGlobalstatServer(handlers.globalstat)),
  };
  // The expected identifier of each pair; both sides must report the same one.
  std::uint32_t const ids[] = {0x2003, 0x200E, 0x200F, 0x2011, 0x2010, 0x2012, 0x2004, 0x2013, 0x2005};
  for (std::size_t i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ids[i], clients[i]->GetID());
    EXPECT_EQ(ids[i], servers[i]->GetID());
    // Complete before any exchange, so each message takes a single round.
    EXPECT_TRUE(clients[i]->IsComplete());
    EXPECT_TRUE(servers[i]->IsComplete());
    // A fresh client reports no error from the server.
    EXPECT_FALSE(clients[i]->IsErrorOnServer());
  }
}

// Runs every test over both transports, with instance names from TransportName.
INSTANTIATE_TEST_SUITE_P(Transports, KelpdRoundTrip, ::testing::Values(true, false), TransportName);

}  // namespace
}  // namespace test
}  // namespace ipc
}  // namespace ravlo
