/*
 * Helpers shared by the kelpd tests. They make deadlines from milliseconds and connect library
 * clients through the factory singleton. SessionOnPeer opens a one-connection client session
 * against a RawPeer and has the peer accept it; Start then runs the exchange on another thread
 * while the test plays the peer. Further helpers name the transport rows and render the process id
 * as request bytes.
 */
#include "ipc/tests/KelpdTestSupport.h"

#include "base/RvTimeout.h"
#include "ipc/RvIpcFactory.h"
#include "ipc/RvProtocol.h"
#include "ipc/RvSingleton.h"
#include "ipc/rv_pool_persistent/RvPersistentClientPoolManager.h"
#include "ipc/tests/RawPeer.h"

#include <stdexcept>

#include <unistd.h>

namespace ravlo {
namespace ipc {
namespace test {

using base::RvDeadline;
using base::RvTimeout;

RvDeadline InMilliseconds(int milliseconds) { return RvDeadline(RvTimeout(milliseconds, RvTimeout::MILLISECONDS)); }

boost::shared_ptr<RvIPC> ConnectTo(std::string const& spec) {
  boost::shared_ptr<RvIPC> connection = patterns::RvSingleton<RvIpcFactory>::instance()->CreateIPC(std::string(), spec);
  // A null from the factory means the spec was refused.
  if (!connection) throw std::runtime_error("factory refused " + spec);
  connection->Connect(true, RvTimeout(5, RvTimeout::SECONDS));
  return connection;
}

SessionOnPeer::SessionOnPeer(RawPeer& peer) : SessionOnPeer(peer, nullptr) {}

SessionOnPeer::SessionOnPeer(RawPeer& peer, RvIfPoolManager* pool)
    : session_(pool ? new RvClientSession(pool) : CreatePersistentClientSession()) {
  session_->Open(peer.Spec(), ConnSettings(1));
  peer.Accept();
}

SessionOnPeer::~SessionOnPeer() {}

std::future<bool> SessionOnPeer::Start(RvClientProtocol& client, RvDeadline const& deadline) {
  RvClientSession* session = session_.get();
  // Captures client by reference and the session by raw pointer. Both, and this SessionOnPeer,
  // must outlive the returned future; the deadline is copied.
  return std::async(std::launch::async, [session, &client, deadline] { return session->Execute(&client, deadline); });
}

std::string TransportName(::testing::TestParamInfo<bool> const& info) { return info.param ? "Unix" : "Tcp"; }

std::string OwnPidBytes() {
  unsigned int const pid = static_cast<unsigned int>(::getpid());
  // Big-endian, so pid 0x01020304 gives bytes 1, 2, 3, 4, the same layout as the 100 in the
  // request head.
  return Bytes({static_cast<int>(pid >> 24), static_cast<int>((pid >> 16) & 0xff), static_cast<int>((pid >> 8) & 0xff),
                static_cast<int>(pid & 0xff)});
}

}  // namespace test
}  // namespace ipc
}  // namespace ravlo
