// What a caller gets from the persistent client pool when a pooled connection went bad between
// two calls, over a peer that speaks plain POSIX sockets and hand-written bytes.
#include "ipc/RvClientSession.h"
#include "ipc/RvIpcFactory.h"
#include "ipc/RvSingleton.h"
#include "ipc/kelpd/RvAgentStatus.h"
#include "ipc/tests/HeldPool.h"
#include "ipc/tests/KelpdTestSupport.h"
#include "ipc/tests/RawPeer.h"
#include "ipc/tests/SessionFixtures.h"
#include "ipc/tests/TransportFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

namespace ravlo {
namespace ipc {
namespace test {
namespace {

using kelpd::RvAgentStatusClient;

std::string const kStatusRequest = Bytes({0, 0, 0x20, 0x11});
// Typed response: type 2, code 1 (accepted), then status and status code.
std::string StatusAnswer(int status, int code) {
  return Bytes({0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, status, 0, 0, 0, code});
}

class PooledConnection : public ::testing::TestWithParam<bool> {
protected:
  std::unique_ptr<RawPeer> MakePeer() {
    return GetParam() ? std::unique_ptr<RawPeer>(new RawPeer(dir_.file("agent.sock")))
                      : std::unique_ptr<RawPeer>(new RawPeer());
  }

  zu_test::temp_dir_t dir_;
  zu_test::temp_dir_t logDir_;
};

// A connection goes back to the pool with bytes behind the answer, or closed by the peer right
// after it, and the next call follows at once, before the maintainer has looked at it (held
// here at the top of its pass). The call must not take that connection: its answer would be
// the stale bytes, or it would fail. It gets a new connection instead.
TEST_P(PooledConnection, StaleConnectionIsNeverHandedOut) {
  struct Row {
    char const* name;
    bool trailingBytes;  // otherwise the peer closes after its answer
  } const rows[] = {{"TrailingBytes", true}, {"ClosedAfterAnswer", false}};
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    LogFile log(logDir_);
    std::unique_ptr<RawPeer> peer = MakePeer();
    HeldPool* pool = new HeldPool(*patterns::RvSingleton<RvIpcFactory>::instance());
    SessionOnPeer client(*peer, pool);
    pool->Hold();
    pool->WakeUp();
    ASSERT_TRUE(WaitFor([&] { return pool->Holding(); }));

    RvAgentStatusClient first;
    std::future<bool> run = client.Start(first, InMilliseconds(5000));
    EXPECT_EQ(HexBytes(kStatusRequest), HexBytes(peer->Read(4)));
    if (row.trailingBytes) {
      peer->Write(StatusAnswer(1, 2) + StatusAnswer(9, 9));
    } else {
      peer->Write(StatusAnswer(1, 2));
      peer->Drop();
    }
    EXPECT_TRUE(run.get());
    EXPECT_EQ(1u, first.GetAgentStatus());

    RvAgentStatusClient second;
    std::future<bool> next = client.Start(second, InMilliseconds(10000));
    auto const done = [&next] { return next.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
    ASSERT_TRUE(WaitFor([&] { return log.Contains(", replacing it") || done(); }));
    if (done()) {
      ADD_FAILURE() << "the call took the stale connection; it read status " << second.GetAgentStatus();
      pool->Release();
      continue;
    }
    pool->Release();
    peer->Accept();
    EXPECT_EQ(HexBytes(kStatusRequest), HexBytes(peer->Read(4)));
    peer->Write(StatusAnswer(3, 4));
    EXPECT_TRUE(next.get());
    EXPECT_EQ(3u, second.GetAgentStatus());
    EXPECT_EQ(4u, second.GetAgentStatusCode());
  }
}

INSTANTIATE_TEST_SUITE_P(Transports, PooledConnection, ::testing::Values(true, false), TransportName);

}  // namespace
}  // namespace test
}  // namespace ipc
}  // namespace ravlo
