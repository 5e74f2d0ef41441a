/*
 * Checks kelpd's request encoding against exact bytes, and its response parsing from bytes sent
 * through a Unix socket pair. It also covers CountNull and RvConfigClient's lookups. As the byte
 * lists show, integers travel as four big-endian bytes and strings as a four-byte length followed
 * by the bytes.
 */
#include "ipc/RvDdpUnit.h"
#include "ipc/kelpd/RvConfig.h"
#include "ipc/kelpd/RvStatRecords.h"
#include "ipc/tests/KelpdTestSupport.h"
#include "ipc/tests/RawPeer.h"
#include "ipc/tests/TransportFixtures.h"

#include <gtest/gtest.h>

namespace ravlo {
namespace ipc {
namespace test {
namespace {

using namespace kelpd;

TEST(RequestBuilder, UrlInfoIsUrlThenCountedItems) {
  RvDdpUnit unit;
  UrlInfo url;
  url.url = "u";
  url.items = {"a", "b"};
  ASSERT_TRUE(RequestBuilder(&unit).Add(url));
  // Comparing hex text makes a mismatch print readable bytes: the length 1 and 'u', the count 2,
  // then each item with its own length.
  EXPECT_EQ(HexBytes(Bytes({0, 0, 0, 1, 'u', 0, 0, 0, 2, 0, 0, 0, 1, 'a', 0, 0, 0, 1, 'b'})),
            HexBytes(unit.Serialize()));
}

TEST(RequestBuilder, ListByValueWritesCountThenRecords) {
  RvDdpUnit unit;
  ASSERT_TRUE(RequestBuilder(&unit).Add(std::vector<StatInfo>{StatInfo(1, 2)}));
  // A count of 1, then the StatInfo's two fields, 1 and 2, each as four bytes.
  EXPECT_EQ(HexBytes(Bytes({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2})), HexBytes(unit.Serialize()));
}

TEST(ResponseParser, ParseVectorAppends) {
  zu_test::temp_dir_t dir;
  ConnectedPair pair = ConnectUnix(dir.file("p.sock"));
  RvDdpUnit unit;
  unit.SetTransport(pair.server);
  unit.SetDeadline(InMilliseconds(2000));
  // A count of 1, then one record whose fields are 9 and 0.
  ASSERT_TRUE(
      pair.client->Send(Bytes({0, 0, 0, 1, 0, 0, 0, 9, 0, 0, 0, 0}), base::RvTimeout(2, base::RvTimeout::SECONDS)));
  std::vector<StatInfo> list{StatInfo(1, 1), StatInfo(2, 2)};
  ResponseParser(&unit).ParseVector(list);
  // Parsing keeps the two existing entries and appends the parsed record, giving three with id 9
  // last.
  ASSERT_EQ(3u, list.size());
  EXPECT_EQ(1u, list[0].id);
  EXPECT_EQ(9u, list[2].id);
}

TEST(CountNull, CountsOnlyRecordsThatCounted) {
  std::uint32_t counter = 0;
  // StatInfo(7, 0) leaves the counter alone, while StatInfo(7, 3) raises it by one, not by 3.
  CountNull(StatInfo(7, 0), counter);
  EXPECT_EQ(0u, counter);
  CountNull(StatInfo(7, 3), counter);
  EXPECT_EQ(1u, counter);
}

TEST(ConfigClient, GetValueTellsMissingFromEmpty) {
  zu_test::temp_dir_t dir;
  ConnectedPair pair = ConnectUnix(dir.file("c.sock"));
  RvDdpUnit unit;
  unit.SetTransport(pair.client);
  unit.SetDeadline(InMilliseconds(2000));
  // The response holds two pairs: "b" with a single space, and "e" with an empty string.
  ASSERT_TRUE(pair.server->Send(
      Bytes({0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 'b', 0, 0, 0, 1, ' ', 0, 0, 0, 1, 'e', 0, 0, 0, 0}),
      base::RvTimeout(2, base::RvTimeout::SECONDS)));
  RvConfigClient client(1, "a", 1, false);
  ASSERT_TRUE(client.ParseResponse(&unit));
  // A single space counts as a value; an empty value and an unknown name throw with different
  // texts.
  EXPECT_EQ(" ", client.GetValue("b"));
  EXPECT_THROW_TEXT(client.GetValue("e"), "ConfigClient::GetValue(e) error - value doesn't defined");
  EXPECT_THROW_TEXT(client.GetValue("x"), "ConfigClient::GetValue(x) error - unknown parameter");
  EXPECT_EQ(2u, client.GetParams().size());
  EXPECT_TRUE(kStrNone.empty());
}

}  // namespace
}  // namespace test
}  // namespace ipc
}  // namespace ravlo
