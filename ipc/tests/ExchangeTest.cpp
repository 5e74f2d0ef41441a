/*
 * Tests the exchange paths of sessions against raw peers on a local socket. For client tests, a
 * RawServer thread accepts one connection, reads a scripted byte count per step, sends the step's
 * reply and returns everything it read. The test drops its client session before reading that
 * result, because only the closing connection ends the server's final receive. For server tests,
 * the ServerExchange fixture opens a server session on an on-demand pool and then plays the client
 * side with a RawClient future.
 */
#include "base/RvDeadline.h"
#include "base/RvException.h"
#include "base/RvTimeout.h"
#include "ipc/ConnSettings.h"
#include "ipc/RvDdpUnit.h"
#include "ipc/RvIPC.h"
#include "ipc/RvIpcFactory.h"
#include "ipc/RvOnDemandServerPoolManager.h"
#include "ipc/RvProtocol.h"
#include "ipc/RvServerSession.h"
#include "ipc/RvSingleton.h"
#include "ipc/tests/SessionFixtures.h"
#include "ipc/tests/TransportFixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ravlo {
namespace ipc {
namespace {

using base::RvDeadline;
using base::RvTimeout;
using patterns::RvSingleton;

// One bound used by every accept, send, receive and deadline here, so a silent peer cannot block a
// test forever.
RvTimeout const kLimit(5, RvTimeout::SECONDS);

// Takes an explicit length so embedded zero bytes are kept; a plain literal would end at its first
// "\0".
std::string Bytes(char const* data, std::size_t size) { return std::string(data, size); }

// Sends one number per round and reads one number back; `rounds` rounds in all.
class CountingClient : public RvClientProtocol {
public:
  // parse_ok lets a test make ParseResponse report failure after it has still recorded the answer
  // and the transport.
  CountingClient(std::uint32_t id, int rounds, bool parse_ok = true) : id_(id), rounds_(rounds), parse_ok_(parse_ok) {}
  RvPDU* CreatePDU() override { return new RvDdpUnit; }
  // done_ counts parsed responses, so with rounds set to 2 the protocol is still incomplete after
  // the first answer, and the session runs a second round.
  bool IsComplete() const override { return done_ >= rounds_; }
  std::uint32_t GetID() const override { return id_; }
  // The request is 0x10 plus the rounds already done: 0x10 in round one and 0x11 in round two, so
  // the peer's bytes show which round sent each request.
  bool BuildRequest(RvPDU* request) override { return request->AddInt32(0x10 + done_); }
  // Appends the answer as decimal text plus a space (a reply of 7 adds "7 "), counts the round and
  // keeps the transport so a test can inspect the connection after Execute.
  bool ParseResponse(RvPDU* response) override {
    answers += std::to_string(response->GetInt32()) + " ";
    ++done_;
    transport = response->GetTransport();
    return parse_ok_;
  }
  std::string answers;
  boost::shared_ptr<RvIPC> transport;

private:
  std::uint32_t id_;
  int rounds_;
  bool parse_ok_;
  int done_ = 0;
};

// A raw peer behind a listening socket: per step it receives exactly so many bytes, then
// sends the step's answer; it returns everything it received.
class RawServer {
public:
  typedef std::vector<std::pair<std::size_t, std::string>> Script;

  // The script is captured by value because the parameter dies with the constructor; accepting on
  // its own thread lets the test connect the client meanwhile.
  RawServer(std::string const& spec, Script script)
      : listener_(test::Listen(spec)), done_(std::async(std::launch::async, [this, script] {
          boost::shared_ptr<RvIPC> connection = listener_->Accept(16, kLimit);
          std::string received;
          for (auto const& step : script) {
            // The buffer's size is the exact count to read; with a step of 8 the identifier and
            // the first request are read together.
            std::string got(step.first, '\0');
            connection->Receive(got, kLimit);
            received += got;
            connection->Send(step.second, kLimit);
          }
          // Nothing more may arrive before the client closes.
          std::string extra(1, '\0');
          // One more byte after the script marks the result with "<extra>" so unexpected bytes
          // fail the comparison; a throw, as when the client closes, leaves only the scripted
          // bytes.
          try {
            connection->Receive(extra, kLimit);
            return received + "<extra>";
          } catch (std::exception const&) {
            return received;
          }
        })) {}
  // Blocks until the server thread is done, so callers drop their client first.
  std::string Received() { return done_.get(); }

private:
  boost::shared_ptr<RvIPC> listener_;
  std::future<std::string> done_;
};

class ClientExchange : public ::testing::Test {
protected:
  // Each test gets a socket path inside its own temporary directory.
  ClientExchange() : spec_("local:" + dir_.file("raw.sock")) {}
  zu_test::temp_dir_t dir_;
  std::string spec_;
};

TEST_F(ClientExchange, IdentifierGoesFirstInNetworkOrder) {
  // The 8 bytes are the 4-byte identifier and the 4-byte request; 0x2011 arrives as 00 00 20 11,
  // high byte first.
  RawServer peer(spec_, {{8, Bytes("\0\0\0\x07", 4)}});
  std::unique_ptr<RvSession> client = test::MakeClient();
  client->Open(spec_, ConnSettings(1));
  CountingClient protocol(0x2011, 1);
  EXPECT_TRUE(client->Execute(&protocol, RvDeadline(kLimit)));
  // Closing the session ends RawServer's trailing receive before Received is read.
  client.reset();
  EXPECT_EQ(test::HexBytes(peer.Received()), "00 00 20 11 00 00 00 10");
  EXPECT_EQ(protocol.answers, "7 ");
}

TEST_F(ClientExchange, IdentifierZeroIsNotSent) {
  // Only 4 bytes are scripted, so an identifier sent for 0 would show up as "<extra>".
  RawServer peer(spec_, {{4, Bytes("\0\0\0\x07", 4)}});
  std::unique_ptr<RvSession> client = test::MakeClient();
  client->Open(spec_, ConnSettings(1));
  CountingClient protocol(0, 1);
  EXPECT_TRUE(client->Execute(&protocol, RvDeadline(kLimit)));
  client.reset();
  EXPECT_EQ(test::HexBytes(peer.Received()), "00 00 00 10");
}

TEST_F(ClientExchange, UnfinishedProtocolGetsAnotherRoundOnTheSameConnection) {
  // The second step reads 4 bytes, not 8: the identifier goes once per connection, and a single
  // Accept shows both rounds share it.
  RawServer peer(spec_, {{8, Bytes("\0\0\0\x01", 4)}, {4, Bytes("\0\0\0\x02", 4)}});
  std::unique_ptr<RvSession> client = test::MakeClient();
  client->Open(spec_, ConnSettings(1));
  CountingClient protocol(0x2011, 2);
  EXPECT_TRUE(client->Execute(&protocol, RvDeadline(kLimit)));
  client.reset();
  // Each round's request is cleared before it is built: 0x10, then 0x11, not 0x10 twice.
  EXPECT_EQ(test::HexBytes(peer.Received()), "00 00 20 11 00 00 00 10 00 00 00 11");
  EXPECT_EQ(protocol.answers, "1 2 ");
}

TEST_F(ClientExchange, RefusedParseFailsTheExchangeAndClosesTheConnection) {
  RawServer peer(spec_, {{8, Bytes("\0\0\0\x07", 4)}});
  std::unique_ptr<RvSession> client = test::MakeClient();
  client->Open(spec_, ConnSettings(1));
  CountingClient protocol(0x2011, 1, false);
  EXPECT_FALSE(client->Execute(&protocol, RvDeadline(kLimit)));
  // The transport was kept by ParseResponse, so it is still reachable after the failed Execute.
  ASSERT_TRUE(protocol.transport);
  // The end of use was still marked (from infinite to now + 0 seconds), then the pool closed it.
  EXPECT_FALSE(protocol.transport->GetEndUsing().IsInfinite());
  EXPECT_FALSE(protocol.transport->IsConnected());
  EXPECT_EQ(test::HexBytes(peer.Received()), "00 00 20 11 00 00 00 10");
}

// The server side of CountingClient with a fixed identifier.
class EchoServer : public RvServerProtocol {
public:
  explicit EchoServer(std::uint32_t id) : id_(id) {}
  RvPDU* CreatePDU() override { return new RvDdpUnit; }
  bool IsComplete() const override { return true; }
  std::uint32_t GetID() const override { return id_; }
  // Answers the request's number plus one: a request of 1 yields 00 00 00 02.
  bool BuildResponse(RvPDU* request, RvPDU* response) override { return response->AddInt32(request->GetInt32() + 1); }

private:
  std::uint32_t id_;
};

class ServerExchange : public ::testing::Test {
protected:
  // The session listens from the constructor on, so each test's RawClient finds a listener when it
  // connects.
  ServerExchange()
      : log_(dir_),
        spec_("local:" + dir_.file("srv.sock")),
        session_(new RvOnDemandServerPoolManager(*RvSingleton<RvIpcFactory>::instance())) {
    session_.Open(spec_, ConnSettings(0));
  }

  // A raw client that sends `bytes` and returns what comes back (4 bytes) or "" when the
  // server closes first; without bytes it connects and leaves at once.
  std::future<std::string> RawClient(std::string const& bytes) {
    return std::async(std::launch::async, [this, bytes] {
      boost::shared_ptr<RvIPC> client = RvSingleton<RvIpcFactory>::instance()->CreateIPC(std::string(), spec_);
      client->Connect(true, kLimit);
      // With no bytes the client returns at once, and destroying its connection lets the server
      // see the peer leave before any identifier.
      if (bytes.empty()) return std::string();
      client->Send(bytes, kLimit);
      std::string answer(4, '\0');
      // A receive that throws is taken as the server closing without an answer and is reported as
      // "".
      try {
        client->Receive(answer, kLimit);
      } catch (std::exception const&) {
        return std::string();
      }
      return answer;
    });
  }

  zu_test::temp_dir_t dir_;
  test::LogFile log_;
  std::string spec_;
  RvServerSession session_;
};

// The client sends identifier 6 to a protocol fixed at 5; the thrown text and the logged text use
// different wording, and both are checked.
TEST_F(ServerExchange, FixedProtocolWithAnotherIdentifierIsRefused) {
  EchoServer fixed(5);
  std::future<std::string> client = RawClient(Bytes("\0\0\0\x06\0\0\0\x01", 8));
  try {
    session_.Execute(&fixed, RvDeadline(kLimit));
    ADD_FAILURE() << "a wrong identifier was served";
  } catch (base::RvException const& e) {
    EXPECT_STREQ(e.what(), "server: wrong protocol ID (rcv=6, sup=5)");
  }
  EXPECT_TRUE(log_.Contains("server: wrong protocol ID (received=6, supported=5)"));
  EXPECT_EQ(client.get(), "");
}

// With identifier 0 no identifier is read: the 4 bytes are the request 1, answered with 2.
TEST_F(ServerExchange, FixedProtocolWithIdentifierZeroReadsNone) {
  EchoServer fixed(0);
  std::future<std::string> client = RawClient(Bytes("\0\0\0\x01", 4));
  EXPECT_TRUE(session_.Execute(&fixed, RvDeadline(kLimit)));
  EXPECT_EQ(test::HexBytes(client.get()), "00 00 00 02");
}

// Register refuses a second protocol with an identifier already present and logs it; Deregister
// matches by identifier, so removing second removes first.
TEST_F(ServerExchange, RegistrationKeepsTheFirstOfAnIdentifier) {
  EchoServer first(9);
  EchoServer second(9);
  EXPECT_TRUE(session_.Register(&first));
  EXPECT_FALSE(session_.Register(&second));
  EXPECT_TRUE(log_.Contains("S-Session::Register - a protocol (id=9) already has been registred"));
  EXPECT_TRUE(session_.Deregister(&second));  // by identifier: removes the first
  EXPECT_FALSE(session_.Deregister(&first));
  EXPECT_THROW(session_.Register(nullptr), base::RvParameterError);
  EXPECT_THROW(session_.Deregister(nullptr), base::RvParameterError);
}

TEST_F(ServerExchange, PeerLeavingBeforeTheIdentifierFailsQuietly) {
  EchoServer registered(9);
  session_.Register(&registered);
  std::future<std::string> client = RawClient(std::string());  // connects and leaves
  // The client leaves before sending an identifier, so Execute returns false instead of throwing
  // and logs the failure.
  EXPECT_FALSE(session_.Execute(nullptr, RvDeadline(kLimit)));
  EXPECT_TRUE(log_.Contains("error in receiving client information: "));
  // Joins the client thread before the fixture is destroyed.
  client.get();
}

}  // namespace
}  // namespace ipc
}  // namespace ravlo
