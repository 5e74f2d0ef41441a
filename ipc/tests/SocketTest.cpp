/*
 * Runs each stream socket behaviour over two connected pairs built by the shared fixtures: one
 * over a Unix socket file in the test's temporary directory and one over Inet loopback. SetUp
 * gives every test a fresh client, accepted server end and listener. The tests reach the sockets
 * only through the RvIPC interface, and cast to RvSocket for flags and readiness. They cover
 * two-way data, delivery before a peer's close, time-outs, zero counts, SIGPIPE, sending file
 * ranges, repeated close, accepting, descriptor exhaustion and cloning. Two further tests apply to
 * Inet only.
 */
#include "base/RvException.h"
#include "base/RvTimeout.h"
#include "ipc/RvIpcAddress.h"
#include "ipc/RvIpcError.h"
#include "ipc/RvIpcFactory.h"
#include "ipc/RvSingleton.h"
#include "ipc/RvSocket.h"
#include "ipc/RvUnixSocket.h"
#include "ipc/tests/TransportFixtures.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ravlo {
namespace ipc {
namespace {

using base::RvException;
using base::RvParameterError;
using base::RvSystemError;
using base::RvTimedOut;
using base::RvTimeout;

// A generous limit for operations expected to finish; tests that expect a time-out use
// kTimeoutNowait or 20 ms instead.
RvTimeout const kLimit(5, RvTimeout::SECONDS);

// One row of the suite: unix picks ConnectUnix with a socket file in the test's directory,
// otherwise ConnectInet on loopback.
struct Family {
  char const* name;
  bool unix;
};

// Rows print as their names in test listings.
void PrintTo(Family const& row, std::ostream* out) { *out << row.name; }

// Every behaviour of the stream socket, over both families.
class Socket : public ::testing::TestWithParam<Family> {
protected:
  // A fatal failure here makes gtest skip the test body, so no test runs against a pair without a
  // server end.
  void SetUp() override {
    pair_ = GetParam().unix ? test::ConnectUnix(dir_.file("s.sock")) : test::ConnectInet();
    ASSERT_TRUE(pair_.server);
  }

  // The zero fill only sets the length; Receive must supply all size bytes within kLimit or throw,
  // as the close tests below show.
  std::string ReceiveOn(RvIPC& connection, std::size_t size) {
    std::string data(size, '\0');
    connection.Receive(data, kLimit);
    return data;
  }

  zu_test::temp_dir_t dir_;
  test::ConnectedPair pair_;
};

TEST_P(Socket, ExchangesDataBothWays) {
  EXPECT_TRUE(pair_.client->IsConnected());
  EXPECT_TRUE(pair_.server->IsConnected());
  EXPECT_TRUE(pair_.server->IsServer());
  EXPECT_FALSE(pair_.server->IsListening());
  // The explicit length of 6 keeps the embedded NUL, so the exchange is checked as binary data and
  // not as a C string.
  ASSERT_TRUE(pair_.client->Send(std::string("ping\0!", 6), kLimit));
  EXPECT_EQ(std::string("ping\0!", 6), ReceiveOn(*pair_.server, 6));
  ASSERT_TRUE(pair_.server->Send(std::string("pong"), kLimit));
  EXPECT_EQ("pong", ReceiveOn(*pair_.client, 4));
}

TEST_P(Socket, LargeTransferArrivesWhole) {
  std::string payload(3 * 1024 * 1024, 'x');
  // Bytes vary with position (i * 7 modulo 256), so bytes that arrive reordered or shifted make
  // the comparison fail.
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7);
  // The send runs on its own thread because 3 MiB can exceed what the socket buffers hold; a send
  // on the test thread could block before any reader starts.
  std::thread writer([&] { pair_.client->Send(payload, kLimit); });
  std::string const received = ReceiveOn(*pair_.server, payload.size());
  writer.join();
  EXPECT_TRUE(received == payload);
}

// A reply followed at once by a close must reach the reader before "closed by peer".
TEST_P(Socket, ReplyFollowedByCloseIsDelivered) {
  ASSERT_TRUE(pair_.server->Send(std::string("reply"), kLimit));
  ASSERT_TRUE(pair_.server->Close());
  EXPECT_EQ("reply", ReceiveOn(*pair_.client, 5));
  std::string more(1, '\0');
  // Once the five buffered bytes are drained, the next read meets end of stream, throws, and
  // leaves the client marked as disconnected.
  EXPECT_THROW(pair_.client->Receive(more, kLimit), RvIpcErrorClosedByPeer);
  EXPECT_FALSE(pair_.client->IsConnected());
}

TEST_P(Socket, ShortDataThenCloseRaisesClosedByPeer) {
  // Only 2 of the 4 requested bytes ever arrive, so Receive must not return success with a partial
  // buffer.
  ASSERT_TRUE(pair_.server->Send(std::string("ab"), kLimit));
  ASSERT_TRUE(pair_.server->Close());
  std::string data(4, '\0');
  EXPECT_THROW(pair_.client->Receive(data, kLimit), RvIpcErrorClosedByPeer);
  EXPECT_FALSE(pair_.client->IsConnected());
}

TEST_P(Socket, ZeroTimeoutWithoutDataTimesOut) {
  std::string data(1, '\0');
  // With no data queued, a zero wait fails at once, and the time-out also leaves the connection
  // marked as not connected.
  EXPECT_THROW(pair_.client->Receive(data, base::kTimeoutNowait), RvTimedOut);
  EXPECT_FALSE(pair_.client->IsConnected());
}

TEST_P(Socket, ZeroCountReturnsAtOnce) {
  std::string empty;
  // A count of zero succeeds even with no wait, for both Receive and Send.
  EXPECT_TRUE(pair_.client->Receive(empty, base::kTimeoutNowait));
  int count = 0;
  EXPECT_TRUE(pair_.client->Send("", &count, base::kTimeoutNowait));
}

// With SIGPIPE at its default action a send to a closed peer would end the process.
TEST_P(Socket, SendToAClosedPeerThrowsInsteadOfKilling) {
  // With the default action restored, any SIGPIPE raised by a send would end the test process.
  // Passing therefore shows that the send suppresses the signal.
  std::signal(SIGPIPE, SIG_DFL);
  pair_.server->Close();
  pair_.listener->Close();
  std::string const chunk(64 * 1024, 'z');
  bool failed = false;
  // The first sends may still fit the local buffer. Up to 100 chunks of 64 KiB (6.4 MiB in all)
  // give the broken connection time to surface as an exception.
  for (int i = 0; i < 100 && !failed; ++i) {
    try {
      pair_.client->Send(chunk, kLimit);
    } catch (RvException const&) {
      failed = true;
    }
  }
  EXPECT_TRUE(failed);
  EXPECT_FALSE(pair_.client->IsConnected());
}

TEST_P(Socket, SendFileSendsTheRangeAndRefusesBeyondTheEnd) {
  std::string const path = dir_.file("data.bin");
  std::ofstream(path) << "0123456789";
  // Offset 2 and count 5 of "0123456789" select "23456"; the next call, from offset 7 with count
  // 0, sends the last three bytes.
  ASSERT_TRUE(pair_.client->SendFile(path.c_str(), 2, 5, kLimit));
  EXPECT_EQ("23456", ReceiveOn(*pair_.server, 5));
  ASSERT_TRUE(pair_.client->SendFile(path.c_str(), 7, 0, kLimit));  // 0: up to the end
  EXPECT_EQ("789", ReceiveOn(*pair_.server, 3));

  int const before = test::OpenDescriptors();
  // Offset 8 plus count 5 reaches byte 13 of a 10-byte file, so the call is refused. The unchanged
  // descriptor count shows that neither failure leaves a file open.
  EXPECT_THROW(pair_.client->SendFile(path.c_str(), 8, 5, kLimit), RvParameterError);
  EXPECT_THROW(pair_.client->SendFile(dir_.file("missing").c_str(), 0, 1, kLimit), RvIpcError);
  EXPECT_EQ(before, test::OpenDescriptors());
}

TEST_P(Socket, SendFromFileHandleStartsAtTheFilePosition) {
  std::string const path = dir_.file("data.bin");
  std::string content(5000, 'a');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 26);
  std::ofstream(path) << content;
  int const fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // An offset that is not on a page boundary.
  ASSERT_EQ(4100, ::lseek(fd, 4100, SEEK_SET));
  // A count of 0 sends from the file position to the end: 5000 - 4100 = 900 bytes. The file's own
  // position stays at 4100 afterwards.
  ASSERT_TRUE(pair_.client->SendFromFileHandle(fd, 0, kLimit));
  EXPECT_EQ(4100, ::lseek(fd, 0, SEEK_CUR));
  EXPECT_EQ(content.substr(4100), ReceiveOn(*pair_.server, 900));
  // From position 4100, 901 bytes would pass the end at 5000; a handle of -1 is refused the same
  // way.
  EXPECT_THROW(pair_.client->SendFromFileHandle(fd, 901, kLimit), RvParameterError);
  EXPECT_THROW(pair_.client->SendFromFileHandle(-1, 1, kLimit), RvParameterError);
  ::close(fd);
}

TEST_P(Socket, ClosingTwiceSucceeds) {
  EXPECT_TRUE(pair_.client->Close());
  // Close resets the handle to -1, and a second Close still returns true.
  EXPECT_EQ(-1, pair_.client->GetFileHandle());
  EXPECT_FALSE(pair_.client->IsConnected());
  EXPECT_TRUE(pair_.client->Close());
}

TEST_P(Socket, ClrFlagsRemovesExactlyTheGivenBits) {
  RvSocket& socket = dynamic_cast<RvSocket&>(*pair_.client);
  int const before = ::fcntl(socket.GetFileHandle(), F_GETFL);
  // The fixture sockets are non-blocking, which the check below needs so that ClrFlags has a set
  // bit to remove.
  ASSERT_TRUE(before & O_NONBLOCK);
  socket.SetFlags(O_APPEND);
  socket.ClrFlags(O_NONBLOCK);
  // Expected value: the original flags plus O_APPEND and minus O_NONBLOCK, with every other bit
  // left as it was.
  EXPECT_EQ((before | O_APPEND) & ~O_NONBLOCK, ::fcntl(socket.GetFileHandle(), F_GETFL));
}

// The second Accept on the same object goes straight to waiting for the next client.
TEST_P(Socket, AcceptServesOneClientAfterAnother) {
  // The client's remote address names the listener, so it serves as the spec for each new client.
  std::string const spec = pair_.client->GetRemoteAddressAsString();
  for (int i = 0; i < 3; ++i) {
    boost::shared_ptr<RvIPC> client = patterns::RvSingleton<RvIpcFactory>::instance()->CreateIPC(std::string(), spec);
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->Connect(true, kLimit));
    // Each round accepts the client connected just before; the distinct digit shows that the
    // accepted end belongs to this round's client.
    boost::shared_ptr<RvIPC> server = pair_.listener->Accept(16, kLimit);
    ASSERT_TRUE(server);
    client->Send(std::string(1, static_cast<char>('0' + i)), kLimit);
    EXPECT_EQ(std::string(1, static_cast<char>('0' + i)), ReceiveOn(*server, 1));
  }
}

TEST_P(Socket, AcceptTimesOutWithoutClients) {
  // The time-out only ends the wait: the listener keeps its descriptor.
  EXPECT_THROW(pair_.listener->Accept(16, RvTimeout(20, RvTimeout::MILLISECONDS)), RvTimedOut);
  EXPECT_NE(-1, pair_.listener->GetFileHandle());
}

// Running out of descriptors is no fault of the listener: it stays open for the next call.
// The caller decides about that call and reports the shortage, once for a spell of failed
// attempts: the socket adds no error of its own to every attempt.
TEST_P(Socket, AcceptKeepsTheListenerWhenDescriptorsRunOut) {
  // The ipc log goes to a file for this test, so the test can inspect what the failed accept
  // logged.
  zu_test::temp_dir_t logDir;
  test::LogFile log(logDir);
  std::string const spec = pair_.client->GetRemoteAddressAsString();
  boost::shared_ptr<RvIPC> client = patterns::RvSingleton<RvIpcFactory>::instance()->CreateIPC(std::string(), spec);
  // The client connects before the limit is tightened, so a connection is waiting and the failed
  // Accept can only be due to the descriptor shortage.
  ASSERT_TRUE(client->Connect(true, kLimit));
  rlimit saved;
  ASSERT_EQ(0, ::getrlimit(RLIMIT_NOFILE, &saved));
  // The sanitizers look types up through files the first time: do it while files can open.
  try {
    throw RvSystemError("warm-up", EMFILE);
  } catch (RvSystemError const& e) {
    EXPECT_EQ(EMFILE, e.ErrorCode());
  }
  // Every descriptor below the lowest free one is in use: a limit there leaves none free.
  int const lowestFree = ::fcntl(0, F_DUPFD, 0);
  ::close(lowestFree);
  // Descriptors 0 up to lowestFree - 1 are all open. A soft limit of lowestFree therefore allows
  // no new one: for example, with 0..9 open, a limit of 10 rejects descriptor 10.
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(lowestFree);
  ASSERT_EQ(0, ::setrlimit(RLIMIT_NOFILE, &tight));
  try {
    // Only RvSystemError is caught here; any other exception leaves the test as a failure.
    pair_.listener->Accept(16, kLimit);
    ADD_FAILURE() << "accept succeeded without a free descriptor";
  } catch (RvSystemError const& e) {
    EXPECT_EQ(EMFILE, e.ErrorCode());
  }
  // The limit is restored before the next Accept, which needs a descriptor for the waiting client.
  ASSERT_EQ(0, ::setrlimit(RLIMIT_NOFILE, &saved));
  EXPECT_NE(-1, pair_.listener->GetFileHandle());
  // The same listener now accepts the client that waited through the failure, and that client's
  // byte arrives.
  boost::shared_ptr<RvIPC> server = pair_.listener->Accept(16, kLimit);
  ASSERT_TRUE(server);
  client->Send(std::string("k"), kLimit);
  EXPECT_EQ("k", ReceiveOn(*server, 1));
  // The accept failure must appear in the log, yet no line may carry the ipc ERROR marker.
  EXPECT_TRUE(log.Contains("accept at ")) << log.Text();
  EXPECT_FALSE(log.Contains(" ipc ERROR ")) << log.Text();
}

TEST_P(Socket, ConnectWithoutRemoteAddressThrows) {
  // The clone starts unconnected; clearing its remote address leaves Connect with no target, which
  // must raise RvIpcError.
  boost::shared_ptr<RvIPC> fresh = pair_.client->Clone();
  fresh->SetRemoteAddress(boost::shared_ptr<RvIpcAddress>());
  EXPECT_THROW(fresh->Connect(true, kLimit), RvIpcError);
}

TEST_P(Socket, CloneGivesAFreshObjectWithTheSameFlags) {
  boost::shared_ptr<RvIPC> copy = pair_.listener->Clone();
  // The clone has no descriptor and no bound or peer address, which prints as "*", but it keeps
  // the role flags and the address domain.
  EXPECT_EQ(-1, copy->GetFileHandle());
  EXPECT_TRUE(copy->IsListening());
  EXPECT_TRUE(copy->IsServer());
  EXPECT_EQ("*", copy->GetLocalAddressAsString());
  EXPECT_EQ("*", copy->GetRemoteAddressAsString());
  EXPECT_EQ(pair_.listener->GetLocalAddress()->GetDomain(), copy->GetLocalAddress()->GetDomain());
}

// Test names end in Unix or Inet, taken from the row name.
INSTANTIATE_TEST_SUITE_P(Families, Socket, ::testing::Values(Family{"Unix", true}, Family{"Inet", false}),
                         [](::testing::TestParamInfo<Family> const& info) { return std::string(info.param.name); });

TEST(InetSocket, ClientHasAddressReuseAndIsNeverBound) {
  test::ConnectedPair pair = test::ConnectInet();
  // SO_REUSEADDR must read back as 1 on the client's descriptor.
  int reuse = 0;
  socklen_t length = sizeof reuse;
  ASSERT_EQ(0, ::getsockopt(pair.client->GetFileHandle(), SOL_SOCKET, SO_REUSEADDR, &reuse, &length));
  EXPECT_EQ(1, reuse);
  // The client's port was chosen by the system at connect, not bound from an address.
  EXPECT_NE(std::string::npos, pair.client->GetLocalAddressAsString().find("inet:127.0.0.1:"));
}

// A connection still in progress reports success without being connected.
TEST(InetSocket, ConnectWithoutWaitingLeavesTheConnectionPending) {
  // Port 0 lets the system choose the port; InetClientSpec reads back the port that was bound.
  boost::shared_ptr<RvIPC> listener = test::Listen("inet:0@127.0.0.1");
  boost::shared_ptr<RvIPC> client =
      patterns::RvSingleton<RvIpcFactory>::instance()->CreateIPC(std::string(), test::InetClientSpec(*listener));
  // A connect started without waiting returns true even while the handshake is still in progress.
  EXPECT_TRUE(client->Connect(false, kLimit));
  if (!client->IsConnected()) {
    // On loopback the connection may already be complete; if not, the socket becoming writable
    // within the limit marks the end of the handshake.
    EXPECT_TRUE(dynamic_cast<RvSocket&>(*client).IsReady(POLLOUT, kLimit));
  }
}

}  // namespace
}  // namespace ipc
}  // namespace ravlo
