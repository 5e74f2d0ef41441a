/*
 * Checks how a connection describes itself and how the IPC errors are worded. It covers a socket
 * that is not yet connected, the "*" text for a missing or empty local address, and the peer roles
 * in the descriptions of a connected pair and its listener. It also covers the end-of-use time
 * with and without the no-touch mark, and the error class chain down to the base exception.
 */
#include "base/RvTime.h"
#include "base/RvTimeout.h"
#include "ipc/RvIpcError.h"
#include "ipc/RvUnixSocket.h"
#include "ipc/RvUnixSocketAddress.h"
#include "ipc/tests/TransportFixtures.h"

#include <boost/make_shared.hpp>

#include <gtest/gtest.h>

#include <string>

namespace ravlo {
namespace ipc {
namespace {

using base::RvTime;
using base::RvTimeout;

TEST(IPC, FreshSocketDescribesItselfWithoutAddresses) {
  // A new socket has no descriptor, counts as a client, and its end of use is infinite.
  RvUnixSocket socket;
  EXPECT_EQ("connection (fd->invalid)", socket.AsString());
  EXPECT_TRUE(socket.IsClient());
  EXPECT_FALSE(socket.IsConnected());
  EXPECT_FALSE(socket.IsListening());
  EXPECT_TRUE(socket.GetEndUsing().IsInfinite());
}

TEST(IPC, EmptySpecAndNullAddressBothReadAsAny) {
  RvUnixSocket socket;
  EXPECT_EQ("*", socket.GetLocalAddressAsString());
  // Setting an address with an empty spec reads the same as having none.
  socket.SetLocalAddress(boost::make_shared<RvUnixSocketAddress>(std::string()));
  EXPECT_EQ("*", socket.GetLocalAddressAsString());
  // The local part appears in the description once an address is set.
  EXPECT_EQ("connection (fd->invalid, local->*)", socket.AsString());
}

// The remote part names the peer's role: a server for the connecting side and vice versa.
TEST(IPC, DescriptionNamesThePeerRole) {
  zu_test::temp_dir_t dir;
  std::string const spec = "local:" + dir.file("a.sock");
  test::ConnectedPair pair = test::ConnectUnix(dir.file("a.sock"));
  std::string const client = pair.client->AsString();
  // The connecting side's own address is the unnamed "local:", and its peer is labelled server.
  EXPECT_EQ(
      "connection (fd->" + std::to_string(pair.client->GetFileHandle()) + ", local->local:, server->" + spec + ")",
      client);
  std::string const server = pair.server->AsString();
  EXPECT_NE(std::string::npos, server.find(", local->" + spec + ", client->")) << server;
  EXPECT_EQ(0u, server.find("connection (fd->")) << server;
  std::string const listener = pair.listener->AsString();
  // Only a listener's description starts with "a listening".
  EXPECT_EQ(0u, listener.find("a listening connection (fd->")) << listener;
}

TEST(IPC, NontouchKeepsTheEndOfUse) {
  RvUnixSocket socket;
  RvTime const before;
  // UsingEnd(0) sets the end of use to now, between the two time readings.
  socket.UsingEnd(0);
  RvTime const after;
  EXPECT_TRUE(before <= socket.GetEndUsing());
  EXPECT_TRUE(socket.GetEndUsing() <= after);

  socket.UsingEnd(60);
  // Sixty seconds from the call lands past after plus 59 seconds.
  EXPECT_TRUE(after + RvTimeout(59, RvTimeout::SECONDS) < socket.GetEndUsing());
  RvTime const kept = socket.GetEndUsing();
  socket.MarkNontouch();
  // After MarkNontouch, UsingEnd leaves the stored end unchanged.
  socket.UsingEnd(0);
  EXPECT_TRUE(kept == socket.GetEndUsing());
  EXPECT_TRUE(socket.IsNontouch());
}

TEST(IpcError, MessagesJoinTheirPartsWithoutSeparators) {
  // The parts are joined as given, so any separator must be part of the text.
  EXPECT_STREQ("Socket::Connectcannot get remote address",
               RvIpcError(nullptr, "Socket::Connect", "cannot get remote address").what());
  RvUnixSocket socket;
  EXPECT_STREQ("Socket::Receive connection (fd->invalid)- closed by peer",
               RvIpcErrorClosedByPeer(&socket, "Socket::Receive ").what());
  EXPECT_STREQ("Socket::IsReady for connection (fd->invalid)- closed",
               RvIpcErrorClosed(&socket, "Socket::IsReady for ", "").what());
}

TEST(IpcError, ClosedByPeerIsCaughtAsEveryBase) {
  RvUnixSocket socket;
  try {
    throw RvIpcErrorClosedByPeer(&socket, "x");
  } catch (base::RvException const& e) {
    // The chain is ClosedByPeer, then Closed, then RvIpcError, then RvException, so each handler
    // level catches it.
    EXPECT_NE(nullptr, dynamic_cast<RvIpcErrorClosed const*>(&e));
    EXPECT_NE(nullptr, dynamic_cast<RvIpcError const*>(&e));
  }
}

}  // namespace
}  // namespace ipc
}  // namespace ravlo
