/*
 * Tests SelectReady and its helpers on pipes, on a closed descriptor and on real Unix-socket
 * connections. Entries are added with AddEvent or AddEvents. SelectReady then waits up to a
 * timeout and returns the position of a ready entry, or kNone. Its last argument decides whether
 * the returned events stay in the entries.
 */
#include "base/RvException.h"
#include "base/RvTimeout.h"
#include "ipc/rv_ready.h"
#include "ipc/tests/TransportFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <list>
#include <string>

#include <poll.h>
#include <unistd.h>

namespace ravlo {
namespace ipc {
namespace {

using base::RvParameterError;
using base::RvTimeout;

// The value SelectReady returns when no entry became ready.
std::size_t const kNone = static_cast<std::size_t>(-1);

// Pipes whose read ends are made readable on demand.
class Ready : public ::testing::Test {
protected:
  void SetUp() override {
    for (auto& p : pipes_) ASSERT_EQ(0, ::pipe(p));
  }
  void TearDown() override {
    for (auto& p : pipes_) {
      ::close(p[0]);
      ::close(p[1]);
    }
  }
  // One byte in the pipe makes its read end report POLLIN.
  void MakeReadable(int i) { ASSERT_EQ(1, ::write(pipes_[i][1], "x", 1)); }
  int ReadEnd(int i) const { return pipes_[i][0]; }

  int pipes_[3][2];
};

TEST_F(Ready, LowestReadyPositionWins) {
  RvEventList list;
  for (int i = 0; i < 3; ++i) AddEvent(ReadEnd(i), POLLIN | POLLHUP, list, 0);
  MakeReadable(2);
  MakeReadable(0);
  // Entries 0 and 2 are both readable; the lower position, 0, is returned, and entry 2's revents
  // stays 0.
  EXPECT_EQ(0u, SelectReady(list, RvTimeout(1, RvTimeout::SECONDS), true));
  EXPECT_EQ(POLLIN, list[0].revents);
  EXPECT_EQ(0, list[2].revents);
}

TEST_F(Ready, ReturnedEventsAreKeptOnlyWhenAskedFor) {
  RvEventList list;
  AddEvent(ReadEnd(0), POLLIN | POLLHUP, list, 7);
  AddEvent(ReadEnd(1), POLLIN | POLLHUP, list, 0);
  MakeReadable(1);
  // With false, the returned events are cleared again, while an entry's tag and its empty
  // connection (it was added by descriptor) stay as they were.
  EXPECT_EQ(1u, SelectReady(list, RvTimeout(1, RvTimeout::SECONDS), false));
  EXPECT_EQ(0, list[1].revents);
  EXPECT_EQ(7, list[0].tag);
  EXPECT_FALSE(list[0].connection);
}

TEST_F(Ready, FiniteTimeoutWithNothingReadyGivesNone) {
  RvEventList list;
  AddEvent(ReadEnd(0), POLLIN, list, 0);
  auto const start = std::chrono::steady_clock::now();
  EXPECT_EQ(kNone, SelectReady(list, RvTimeout(30, RvTimeout::MILLISECONDS), true));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(25));
  // kTimeoutNowait gives kNone without the wait the 30 ms call above had to make.
  EXPECT_EQ(kNone, SelectReady(list, base::kTimeoutNowait, true));
}

TEST_F(Ready, ClosedDescriptorIsReportedAsInvalid) {
  RvEventList list;
  // Duplicating and then closing gives a descriptor number that is not open, which poll reports as
  // POLLNVAL.
  int const spare = ::dup(ReadEnd(1));
  ::close(spare);
  AddEvent(ReadEnd(0), POLLIN, list, 0);
  AddEvent(spare, POLLIN | POLLHUP, list, 0);
  // An invalid descriptor counts as ready, so position 1 is returned although nothing was written.
  EXPECT_EQ(1u, SelectReady(list, RvTimeout(1, RvTimeout::SECONDS), true));
  EXPECT_EQ(POLLNVAL, list[1].revents);
}

TEST(ReadyList, EmptyListThrowsWithoutWaiting) {
  RvEventList list;
  // The empty list is refused at once even with an infinite timeout, so the test cannot hang.
  EXPECT_THROW(SelectReady(list, base::kTimeoutInfinite, true), RvParameterError);
}

TEST(ReadyList, ConnectionsCarryTheirDescriptorsAndOwners) {
  zu_test::temp_dir_t dir;
  test::ConnectedPair pair = test::ConnectUnix(dir.file("r.sock"));
  std::list<boost::shared_ptr<RvIPC>> connections{pair.client, pair.server};
  RvEventList list;
  // A negative descriptor, which poll skips, takes position 0, so the two connections land at 1
  // and 2 in list order.
  AddEvent(-1, POLLIN, list, 0);
  AddEvents(connections, POLLIN | POLLHUP, list);
  ASSERT_EQ(3u, list.size());
  EXPECT_EQ(pair.server->GetFileHandle(), list[2].fd);
  EXPECT_EQ(pair.server, list[2].connection);
  pair.client->Send(std::string("!"), RvTimeout(1, RvTimeout::SECONDS));
  // The byte from the client makes the server end, at position 2, the ready entry.
  EXPECT_EQ(2u, SelectReady(list, RvTimeout(1, RvTimeout::SECONDS), true));
}

TEST(ReadyList, CloserClosesAndRefusesNull) {
  zu_test::temp_dir_t dir;
  test::ConnectedPair pair = test::ConnectUnix(dir.file("c.sock"));
  std::list<boost::shared_ptr<RvIPC>> connections{pair.client, pair.server, boost::shared_ptr<RvIPC>()};
  Closer closer;
  // A null connection gives false.
  EXPECT_FALSE(closer(connections.back()));
  // Closing through the functor leaves each connection's handle at -1; the null entry at the end
  // does not stop the walk.
  std::for_each(connections.begin(), connections.end(), Closer());
  EXPECT_EQ(-1, pair.client->GetFileHandle());
  EXPECT_EQ(-1, pair.server->GetFileHandle());
}

}  // namespace
}  // namespace ipc
}  // namespace ravlo
