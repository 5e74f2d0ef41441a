// Server messages fed hand-written requests; their answers checked byte by byte.
#include "base/RvException.h"
#include "base/RvTimeout.h"
#include "ipc/RvDdpUnit.h"
#include "ipc/RvIpcError.h"
#include "ipc/kelpd/RvAgentStatus.h"
#include "ipc/kelpd/RvConfig.h"
#include "ipc/kelpd/RvConfigStore.h"
#include "ipc/kelpd/RvGlobalstat.h"
#include "ipc/kelpd/RvIAm.h"
#include "ipc/kelpd/RvRights.h"
#include "ipc/kelpd/RvSubscribe.h"
#include "ipc/kelpd/RvVirstat.h"
#include "ipc/kelpd/RvVirstatEx.h"
#include "ipc/tests/KelpdTestSupport.h"
#include "ipc/tests/RawPeer.h"
#include "ipc/tests/TransportFixtures.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace ravlo {
namespace ipc {
namespace test {
namespace {

using namespace kelpd;
using base::RvTimeout;
using boost::tuples::get;

// The request head shared by these tests, as four-byte big-endian fields: 7, a length-prefixed
// string of length 3 "app", then 100.
std::string const kHead = Bytes({0, 0, 0, 7, 0, 0, 0, 3, 'a', 'p', 'p', 0, 0, 0, 100});

// Each test gets a connected Unix-socket pair in a fresh temporary directory. The request unit
// reads from the server end with a two-second deadline, and the test writes as the client.
class KelpdServer : public ::testing::Test {
protected:
  // dir_ is declared before pair_, so the directory already exists when the socket path is made
  // from it.
  KelpdServer() : pair_(ConnectUnix(dir_.file("s.sock"))) {
    request_.SetTransport(pair_.server);
    request_.SetDeadline(InMilliseconds(2000));
  }

  // Puts `bytes` on the wire as a client would, then lets `server` answer them; the answer's
  // bytes stay in the response unit (the session sends them only after success).
  bool Serve(RvServerProtocol& server, std::string const& bytes) {
    // A failed send throws here, so BuildResponse is never left waiting for bytes that never came.
    if (!pair_.client->Send(bytes, RvTimeout(2, RvTimeout::SECONDS))) throw std::runtime_error("send");
    return server.BuildResponse(&request_, &response_);
  }

  // Hex of what the response unit would send; "" means the message wrote nothing.
  std::string Answer() const { return HexBytes(response_.Serialize()); }

  zu_test::temp_dir_t dir_;
  ConnectedPair pair_;
  RvDdpUnit request_;
  RvDdpUnit response_;
};

TEST_F(KelpdServer, ConfigKindsReachCallbackAsFlag) {
  // One flag per served request, in order: kind 1 gives false, kind 3 gives true.
  std::vector<bool> flags;
  RvConfigServer server([&](RvConfigServer::Request const& r) {
    flags.push_back(get<4>(r));
    return RvConfigServer::Answer(true, {});
  });
  ASSERT_TRUE(Serve(server, Bytes({0, 0, 0, 1}) + kHead));
  // Cleared so the second answer is not appended to the first.
  response_.Clear();
  ASSERT_TRUE(Serve(server, Bytes({0, 0, 0, 3}) + kHead));
  EXPECT_EQ((std::vector<bool>{false, true}), flags);
}

TEST_F(KelpdServer, ConfigUnknownKindIsRefusedBeforeCallback) {
  zu_test::temp_dir_t logDir;
  LogFile log(logDir);
  bool called = false;
  RvConfigServer server([&](RvConfigServer::Request const&) {
    called = true;
    return RvConfigServer::Answer(true, {});
  });
  // Kind 2 is neither 1 nor 3; the exact text is thrown before the callback runs, nothing is
  // written, and the same text is logged.
  EXPECT_THROW_TEXT(Serve(server, Bytes({0, 0, 0, 2}) + kHead), "ConfigServer::invalid request type ->2");
  EXPECT_FALSE(called);
  EXPECT_EQ("", Answer());
  EXPECT_TRUE(log.Contains("in build response to client: ConfigServer::invalid request type ->2"));
}

// A refusal still carries the map the callback returned, in key order.
TEST_F(KelpdServer, ConfigRefusalCarriesMap) {
  RvConfigServer server([](RvConfigServer::Request const&) {
    return RvConfigServer::Answer(false, {{"b", "2"}, {"a", "1"}});
  });
  ASSERT_TRUE(Serve(server, Bytes({0, 0, 0, 1}) + kHead));
  // Response type 2, code 2 (refused), count 2, then a→1 before b→2, although the callback listed
  // b first.
  EXPECT_EQ(HexBytes(Bytes({0,   0, 0, 2, 0, 0,   0, 2, 0, 0, 0,   2, 0, 0, 0, 1,
                            'a', 0, 0, 0, 1, '1', 0, 0, 0, 1, 'b', 0, 0, 0, 1, '2'})),
            Answer());
}

// A key sent twice keeps the later value.
TEST_F(KelpdServer, ConfigStoreKeepsLaterDuplicate) {
  std::map<std::string, std::string> got;
  RvConfigStoreServer server([&](RvConfigStoreServer::Request const& r) {
    got = get<5>(r);
    return false;
  });
  // After the head: count 2, then k→1 and k→2; the callback sees only k→2, and its false becomes
  // code 2.
  ASSERT_TRUE(
      Serve(server, kHead + Bytes({0, 0, 0, 2, 0, 0, 0, 1, 'k', 0, 0, 0, 1, '1', 0, 0, 0, 1, 'k', 0, 0, 0, 1, '2'})));
  EXPECT_EQ((std::map<std::string, std::string>{{"k", "2"}}), got);
  EXPECT_EQ(HexBytes(Bytes({0, 0, 0, 2, 0, 0, 0, 2})), Answer());
}

// A count beyond any real settings or rights list is refused as an oversized list is: before
// anything is read or kept for it and before the callback, the connection dropped.
TEST(KelpdServerCounts, OversizedCountsAreRefusedBeforeTheCallback) {
  zu_test::temp_dir_t logDir;
  LogFile log(logDir);
  bool called = false;
  RvConfigStoreServer store([&](RvConfigStoreServer::Request const&) {
    called = true;
    return true;
  });
  RvRightsServer rights([&](RvRightsServer::Request const&) {
    called = true;
    return RvRightsServer::Answer(true, {});
  });
  struct Case {
    char const* name;
    RvServerProtocol& server;
    std::string count;
  } const rows[] = {
      {"StoreOneOverTheLimit", store, Bytes({0, 1, 0, 1})},
      {"StoreFourGiB", store, Bytes({0xff, 0xff, 0xff, 0xff})},
      {"RightsOneOverTheLimit", rights, Bytes({0, 1, 0, 1})},
      {"RightsFourGiB", rights, Bytes({0xff, 0xff, 0xff, 0xff})},
  };
  for (Case const& row : rows) {
    SCOPED_TRACE(row.name);
    zu_test::temp_dir_t dir;
    ConnectedPair pair = ConnectUnix(dir.file("c.sock"));
    RvDdpUnit request;
    RvDdpUnit response;
    request.SetTransport(pair.server);
    request.SetDeadline(InMilliseconds(2000));
    // One entry follows, so a reader that takes the count as it stands finds bytes to read.
    pair.client->Send(kHead + row.count + Bytes({0, 0, 0, 1, 'k', 0, 0, 0, 1, 'v'}), RvTimeout(2, RvTimeout::SECONDS));
    // Only a base::RvException whose text names the limit passes. An acceptance or an RvIpcError
    // fails the row.
    try {
      row.server.BuildResponse(&request, &response);
      ADD_FAILURE() << "accepted";
    } catch (RvIpcError const& e) {
      ADD_FAILURE() << "transport error instead of a protocol error: " << e.what();
    } catch (base::RvException const& e) {
      EXPECT_NE(std::string::npos, std::string(e.what()).find("over the limit")) << e.what();
    }
    EXPECT_FALSE(called);
    EXPECT_EQ("", HexBytes(response.Serialize()));
    EXPECT_EQ(-1, pair.server->GetFileHandle());
  }
  // The log line is checked only for the rights refusal of 65537.
  EXPECT_EQ(65536u, kMaxAnnouncedEntries);
  EXPECT_TRUE(
      log.Contains("in build response to client: RightsServer::BuildResponse: announced count 65537 is over "
                   "the limit of 65536"));
}

// An empty rights list is asked for (count 0). The answer is type 2, code 1, count 3, then the
// pairs sorted by id: 47→0, 50→1, 54→1.
TEST_F(KelpdServer, RightsAnswerInIdOrder) {
  RvRightsServer server([](RvRightsServer::Request const&) {
    return RvRightsServer::Answer(true, {{54, true}, {47, false}, {50, true}});
  });
  ASSERT_TRUE(Serve(server, kHead + Bytes({0, 0, 0, 0})));
  EXPECT_EQ(HexBytes(Bytes({0, 0, 0, 2, 0, 0,  0, 1, 0, 0, 0, 3, 0, 0,  0, 47, 0, 0,
                            0, 0, 0, 0, 0, 50, 0, 0, 0, 1, 0, 0, 0, 54, 0, 0,  0, 1})),
            Answer());
}

TEST_F(KelpdServer, SubscribeAndIAmRefusalsAnswerCodeTwo) {
  RvSubscribeServer subscribe([](RvSubscribeServer::Request const&) { return false; });
  // Subscribe sends the head and an empty string; IAm sends the head and two empty strings. Each
  // false gives type 2, code 2.
  ASSERT_TRUE(Serve(subscribe, kHead + Bytes({0, 0, 0, 0})));
  EXPECT_EQ(HexBytes(Bytes({0, 0, 0, 2, 0, 0, 0, 2})), Answer());
  response_.Clear();
  RvIAmServer iam([](RvIAmServer::Request const&) { return false; });
  ASSERT_TRUE(Serve(iam, kHead + Bytes({0, 0, 0, 0, 0, 0, 0, 0})));
  EXPECT_EQ(HexBytes(Bytes({0, 0, 0, 2, 0, 0, 0, 2})), Answer());
}

// A failing callback leaves nothing to send and is logged where the message handles it.
TEST_F(KelpdServer, ThrowingCallbackWritesNothing) {
  zu_test::temp_dir_t logDir;
  LogFile log(logDir);
  RvAgentStatusServer server([]() -> RvAgentStatusServer::Answer { throw std::runtime_error("agent is busy"); });
  // The agent-status request has no body, so nothing is put on the wire. The callback's exception
  // passes through with its own text and is also logged.
  EXPECT_THROW_TEXT(Serve(server, std::string()), "agent is busy");
  EXPECT_EQ("", Answer());
  EXPECT_TRUE(log.Contains("in build response to client: agent is busy"));
}

TEST_F(KelpdServer, VirstatVersionThreeHasNoUrlList) {
  // Starts at 99 so that 0 proves the callback ran and saw an empty list.
  std::size_t urls = 99;
  RvVirstatServer server([&](RvVirstatServer::Request const& r) { urls = get<3>(r).size(); });
  // Version 3, the string "o", and an object count of 0; no URL list follows at this version.
  ASSERT_TRUE(Serve(server, Bytes({0, 0, 0, 3, 0, 0, 0, 1, 'o', 0, 0, 0, 0})));
  EXPECT_EQ(0u, urls);
  EXPECT_EQ(HexBytes(Bytes({0, 0, 0, 1})), Answer());
}

TEST_F(KelpdServer, VirstatUnsupportedVersionIsRefused) {
  zu_test::temp_dir_t logDir;
  LogFile log(logDir);
  bool called = false;
  RvVirstatServer server([&](RvVirstatServer::Request const&) { called = true; });
  char const* const text = "StatServer: got unsupported version(5) of stat-proto, supported version -> 4";
  // Version 5 is refused on the version field alone, before any further read and before the
  // callback.
  EXPECT_THROW_TEXT(Serve(server, Bytes({0, 0, 0, 5})), text);
  EXPECT_FALSE(called);
  EXPECT_EQ("", Answer());
  EXPECT_TRUE(log.Contains(text));
}

TEST_F(KelpdServer, GlobalstatAnswersCallbackResult) {
  RvGlobalstatServer server([](RvGlobalstatServer::Request const& r) { return get<1>(r).size() == 2; });
  // Count 1 and one counter (1, 2) are sent. The callback's false, from a list of size 1, comes
  // back as the four-byte answer 0.
  ASSERT_TRUE(Serve(server, Bytes({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2})));
  EXPECT_EQ(HexBytes(Bytes({0, 0, 0, 0})), Answer());
}

// A broken peer's list count is refused before anything is allocated for it.
TEST_F(KelpdServer, VirstatExRefusesHugeAnnouncedCount) {
  bool called = false;
  RvVirstatExServer server([&](RvVirstatExServer::Request const&) { called = true; });
  // Only a count is sent; it is refused as an exception, with no list read or callback run.
  EXPECT_THROW(Serve(server, Bytes({0xff, 0xff, 0xff, 0xff})), base::RvException);
  EXPECT_FALSE(called);
}

TEST_F(KelpdServer, CallbackGetsDescriptorOfRequestConnection) {
  int fd = -1;
  RvVirstatExServer server([&](RvVirstatExServer::Request const& r) { fd = get<0>(r); });
  // An empty list. The callback's first field must be the descriptor of the connection that
  // carried this request.
  ASSERT_TRUE(Serve(server, Bytes({0, 0, 0, 0})));
  EXPECT_EQ(pair_.server->GetFileHandle(), fd);
}

}  // namespace
}  // namespace test
}  // namespace ipc
}  // namespace ravlo
