#pragma once
#include "base/RvDeadline.h"
#include "ipc/RvIPC.h"

#include <boost/shared_ptr.hpp>
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>

namespace ravlo {
namespace ipc {

class RvClientProtocol;
class RvClientSession;
class RvIfPoolManager;

namespace test {

class RawPeer;

// A deadline this many milliseconds from now.
base::RvDeadline InMilliseconds(int milliseconds);

// A connected library client connection to `spec`.
boost::shared_ptr<RvIPC> ConnectTo(std::string const& spec);

// A persistent client session with one connection, opened on a raw peer that has taken that
// connection. Start runs an exchange on a second thread so the test thread can play the peer.
class SessionOnPeer {
public:
  explicit SessionOnPeer(RawPeer& peer);
  // The same over `pool`, which the session owns.
  SessionOnPeer(RawPeer& peer, RvIfPoolManager* pool);
  ~SessionOnPeer();
  std::future<bool> Start(RvClientProtocol& client, base::RvDeadline const& deadline);
  RvClientSession& session() { return *session_; }

private:
  std::unique_ptr<RvClientSession> session_;
};

// Names the rows of a test run over both transports: true for a Unix-domain socket, false
// for TCP.
std::string TransportName(::testing::TestParamInfo<bool> const& info);

// The process id as the request head carries it.
std::string OwnPidBytes();

// Expects `body` to throw a std::exception whose text is exactly `text`.
#define EXPECT_THROW_TEXT(body, text)                        \
  do {                                                       \
    try {                                                    \
      body;                                                  \
      ADD_FAILURE() << "no exception, expected: " << (text); \
    } catch (std::exception const& thrown__) {               \
      EXPECT_EQ(std::string(text), thrown__.what());         \
    }                                                        \
  } while (false)

}  // namespace test
}  // namespace ipc
}  // namespace ravlo
