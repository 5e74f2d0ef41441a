/*
 * Checks RvDdpUnit's wire format and error handling over a real Unix-domain connection. Writers
 * must produce fixed bytes: big-endian 32-bit and 64-bit integers, booleans as 32-bit words,
 * strings and vectors with 32-bit counts, raw buffers, and files as path, size and body. Readers
 * must decode the same bytes. The tests also cover truncated frames, size ceilings that drop the
 * connection, passed deadlines that leave bytes unread, and parameter errors on a unit with no
 * connection.
 */
#include "base/RvDeadline.h"
#include "base/RvException.h"
#include "base/RvTimeout.h"
#include "ipc/RvDdpUnit.h"
#include "ipc/RvIpcError.h"
#include "ipc/tests/TransportFixtures.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace ravlo {
namespace ipc {
namespace {

using base::RvDeadline;
using base::RvException;
using base::RvParameterError;
using base::RvSystemError;
using base::RvTime;
using base::RvTimedOut;
using base::RvTimeout;

// Each blocking step is bounded, so a broken case fails instead of hanging the run.
RvTimeout const kLimit(5, RvTimeout::SECONDS);

// The explicit size keeps embedded NULs, which a char pointer alone would cut.
std::string Bytes(char const* data, std::size_t size) { return std::string(data, size); }

// A unit bound to each end of one Unix-domain connection.
class DdpUnit : public ::testing::Test {
protected:
  void SetUp() override {
    pair_ = test::ConnectUnix(dir_.file("u.sock"));
    // The writer sits on the connecting end and the reader on the accepted end.
    writer_.SetTransport(pair_.client);
    reader_.SetTransport(pair_.server);
    writer_.SetDeadline(RvDeadline(kLimit));
    reader_.SetDeadline(RvDeadline(kLimit));
  }

  // Exactly `size` bytes from the reading end, then checks that nothing more came.
  std::string Arrived(std::size_t size) {
    std::string data(size, '\0');
    // Fails the test unless exactly `size` bytes come within the limit.
    pair_.server->Receive(data, kLimit);
    std::string extra(1, '\0');
    // A one-byte read with no wait must time out, which shows the sender put no extra bytes on the
    // wire.
    EXPECT_THROW(pair_.server->Receive(extra, base::kTimeoutNowait), RvTimedOut)
        << "unexpected byte " << test::HexBytes(extra);
    return data;
  }

  // Writes raw bytes from the peer, then closes its end when asked.
  void PeerWrites(std::string const& bytes, bool thenClose) {
    // Bytes sent straight through the connection, bypassing any unit, so the reader sees exact
    // wire images.
    if (!bytes.empty()) pair_.client->Send(bytes, kLimit);
    if (thenClose) pair_.client->Close();
  }

  zu_test::temp_dir_t dir_;
  test::ConnectedPair pair_;
  RvDdpUnit writer_;
  RvDdpUnit reader_;
};

// One writer row: the calls that fill the unit, and the bytes they must send.
struct WriteCase {
  char const* name;
  std::function<void(RvDdpUnit&)> build;
  std::string wire;
};

TEST_F(DdpUnit, WritersPutTheGoldenBytesOnTheWire) {
  // Holds one int32, 5, which AddUnit below writes as its four bytes.
  RvDdpUnit nested;
  nested.AddInt32(5);
  // Example: AddInt32 of -2 as unsigned is 0xfffffffe, sent high byte first as ff ff ff fe.
  WriteCase const rows[] = {
      {"Int32", [](RvDdpUnit& u) { u.AddInt32(1); }, Bytes("\0\0\0\1", 4)},
      {"Int32Negative", [](RvDdpUnit& u) { u.AddInt32(static_cast<unsigned>(-2)); }, Bytes("\xff\xff\xff\xfe", 4)},
      {"BoolTrue", [](RvDdpUnit& u) { u.AddBool(true); }, Bytes("\0\0\0\1", 4)},
      {"BoolFalse", [](RvDdpUnit& u) { u.AddBool(false); }, Bytes("\0\0\0\0", 4)},
      {"Int64", [](RvDdpUnit& u) { u.AddInt64(0x0102030405060708ULL); }, Bytes("\1\2\3\4\5\6\7\x08", 8)},
      {"String", [](RvDdpUnit& u) { u.AddString(std::string("abc")); }, Bytes("\0\0\0\3abc", 7)},
      {"StringEmpty", [](RvDdpUnit& u) { u.AddString(std::string()); }, Bytes("\0\0\0\0", 4)},
      {"StringWithNul", [](RvDdpUnit& u) { u.AddString(Bytes("a\0b", 3)); }, Bytes("\0\0\0\3a\0b", 7)},
      {"StringFromPointer", [](RvDdpUnit& u) { u.AddString("abcdef", 2); }, Bytes("\0\0\0\2ab", 6)},
      {"VectorEmpty", [](RvDdpUnit& u) { u.AddVector({}); }, Bytes("\0\0\0\0", 4)},
      // count 2, then "a", then ""
      {"Vector",
       [](RvDdpUnit& u) {
         u.AddVector({"a", ""});
       },
       Bytes("\0\0\0\2"
             "\0\0\0\1a"
             "\0\0\0\0",
             13)},
      {"Buffer", [](RvDdpUnit& u) { u.AddBuffer(std::string("xy")); }, Bytes("xy", 2)},
      {"BufferFromPointer", [](RvDdpUnit& u) { u.AddBuffer("xyz", 1); }, Bytes("x", 1)},
      {"NestedUnit", [&nested](RvDdpUnit& u) { u.AddUnit(nested); }, Bytes("\0\0\0\5", 4)},
      // path "/p", then size 0 and no body
      {"FileLocal", [](RvDdpUnit& u) { u.AddFile("/p", true); },
       Bytes("\0\0\0\2/p"
             "\0\0\0\0",
             10)},
      // fields in the order of the calls
      {"Sequence",
       [](RvDdpUnit& u) {
         u.AddInt32(0x2003);
         u.AddBool(true);
         u.AddString(std::string("k"));
       },
       Bytes("\0\0\x20\x03"
             "\0\0\0\1"
             "\0\0\0\1k",
             13)},
  };
  for (WriteCase const& row : rows) {
    SCOPED_TRACE(row.name);
    // Clear empties the buffer, so no earlier row leaks into this one.
    writer_.Clear();
    row.build(writer_);
    // Serialize shows what is buffered and not yet sent.
    EXPECT_EQ(test::HexBytes(row.wire), test::HexBytes(writer_.Serialize()));
    // PostBuild sends the buffer and leaves it empty, as the next check shows.
    ASSERT_TRUE(writer_.PostBuild());
    EXPECT_EQ("", writer_.Serialize());
    // The peer must receive exactly the row's bytes and nothing more.
    EXPECT_EQ(test::HexBytes(row.wire), test::HexBytes(Arrived(row.wire.size())));
  }
}

// One reader row: bytes sent raw by the peer, and the text the read must turn them into.
struct ReadCase {
  char const* name;
  std::string wire;
  std::function<std::string(RvDdpUnit&)> read;
  std::string value;
};

std::string Joined(std::vector<std::string> const& list) {
  // Count first, then each element in brackets. For example, {"a", "bc"} gives "2:[a][bc]".
  std::string text = std::to_string(list.size()) + ":";
  for (std::string const& s : list) text += "[" + s + "]";
  return text;
}

TEST_F(DdpUnit, ReadersDecodeEveryEncoding) {
  // GetInt32 is printed as unsigned: ff ff ff ff reads as 4294967295.
  auto int32 = [](RvDdpUnit& u) { return std::to_string(u.GetInt32()); };
  auto boolean = [](RvDdpUnit& u) { return std::string(u.GetBool() ? "true" : "false"); };
  auto string = [](RvDdpUnit& u) { return u.GetString(); };
  auto vector = [](RvDdpUnit& u) {
    // The stale element must be gone afterwards: "0:" for an empty vector shows that GetVector
    // replaces the list.
    std::vector<std::string> list{"stale"};
    u.GetVector(list);
    return Joined(list);
  };
  // 01 02 03 04 is 16909060, and 01 to 08 as 64 bits is 72623859790382856. Any nonzero word reads
  // as true.
  ReadCase const rows[] = {
      {"Int32", Bytes("\1\2\3\4", 4), int32, "16909060"},
      {"Int32High", Bytes("\xff\xff\xff\xff", 4), int32, "4294967295"},
      {"Int64", Bytes("\1\2\3\4\5\6\7\x08", 8), [](RvDdpUnit& u) { return std::to_string(u.GetInt64()); },
       "72623859790382856"},
      {"BoolOne", Bytes("\0\0\0\1", 4), boolean, "true"},
      {"BoolTwo", Bytes("\0\0\0\2", 4), boolean, "true"},
      {"BoolAllOnes", Bytes("\xff\xff\xff\xff", 4), boolean, "true"},
      {"BoolZero", Bytes("\0\0\0\0", 4), boolean, "false"},
      {"String", Bytes("\0\0\0\3abc", 7), string, "abc"},
      {"StringEmpty", Bytes("\0\0\0\0", 4), string, ""},
      {"StringWithNul", Bytes("\0\0\0\3a\0b", 7), string, Bytes("a\0b", 3)},
      {"VectorEmpty", Bytes("\0\0\0\0", 4), vector, "0:"},
      {"Vector",
       Bytes("\0\0\0\2"
             "\0\0\0\1a"
             "\0\0\0\2bc",
             15),
       vector, "2:[a][bc]"},
      {"Buffer", Bytes("wxy", 3),
       [](RvDdpUnit& u) {
         char buffer[3];
         u.GetBuffer(buffer, 3);
         return std::string(buffer, 3);
       },
       "wxy"},
      {"BufferString", Bytes("wxyz", 4),
       [](RvDdpUnit& u) {
         std::string text(4, '\0');
         u.GetBuffer(text);
         return text;
       },
       "wxyz"},
  };
  // All rows share one connection, so each read must use exactly its row's bytes or the next row
  // starts misaligned.
  for (ReadCase const& row : rows) {
    SCOPED_TRACE(row.name);
    PeerWrites(row.wire, false);
    EXPECT_EQ(row.value, row.read(reader_));
  }
}

// A frame cut short by the peer's close is reported as closed by peer, never as data.
TEST_F(DdpUnit, TruncatedFramesRaiseClosedByPeer) {
  struct Case {
    char const* name;
    std::string wire;
    std::function<void(RvDdpUnit&)> read;
  };
  // Each row sends less than its read needs. For example, StringBody announces 5 bytes but carries
  // only "ab".
  Case const rows[] = {
      {"Int32", Bytes("\0\0\0", 3), [](RvDdpUnit& u) { u.GetInt32(); }},
      {"Int64", Bytes("\0\0\0\0\0\0\0", 7), [](RvDdpUnit& u) { u.GetInt64(); }},
      {"StringCount", Bytes("\0\0", 2), [](RvDdpUnit& u) { u.GetString(); }},
      {"StringBody", Bytes("\0\0\0\5ab", 6), [](RvDdpUnit& u) { u.GetString(); }},
      {"VectorElement",
       Bytes("\0\0\0\2"
             "\0\0\0\1a",
             9),
       [](RvDdpUnit& u) {
         std::vector<std::string> list;
         u.GetVector(list);
       }},
      {"Nothing", std::string(), [](RvDdpUnit& u) { u.GetBool(); }},
  };
  for (Case const& row : rows) {
    SCOPED_TRACE(row.name);
    zu_test::temp_dir_t dir;
    // A new connection per row, because every row closes the writing end.
    test::ConnectedPair pair = test::ConnectUnix(dir.file("t.sock"));
    RvDdpUnit unit;
    unit.SetTransport(pair.server);
    unit.SetDeadline(RvDeadline(kLimit));
    if (!row.wire.empty()) pair.client->Send(row.wire, kLimit);
    pair.client->Close();
    EXPECT_THROW(row.read(unit), RvIpcErrorClosedByPeer);
  }
}

TEST_F(DdpUnit, VectorKeepsTheElementsReadBeforeAFailure) {
  // Announces three elements, sends two, then closes: 4 + 5 + 5 = 14 bytes.
  PeerWrites(Bytes("\0\0\0\3"
                   "\0\0\0\1a"
                   "\0\0\0\1b",
                   14),
             true);
  std::vector<std::string> list;
  EXPECT_THROW(reader_.GetVector(list), RvIpcErrorClosedByPeer);
  // The two complete elements stay in the list after the throw.
  EXPECT_EQ("2:[a][b]", Joined(list));
}

// A count over the ceiling is refused before anything is allocated, and the connection,
// whose remaining bytes can no longer be trusted, is dropped.
TEST_F(DdpUnit, OversizedAnnouncementsDropTheConnection) {
  struct Case {
    char const* name;
    std::string wire;
    std::function<void(RvDdpUnit&)> read;
  };
  // 01 00 00 01 is 16 MiB + 1, one over the string ceiling, and 00 10 00 01 is 1048577, one over
  // the vector ceiling. The element announces 0x7fffffff bytes.
  Case const rows[] = {
      {"StringOneOverTheLimit", Bytes("\x01\0\0\x01", 4), [](RvDdpUnit& u) { u.GetString(); }},
      {"StringOfFourGiB", Bytes("\xff\xff\xff\xff", 4), [](RvDdpUnit& u) { u.GetString(); }},
      {"VectorOneOverTheLimit", Bytes("\0\x10\0\x01", 4),
       [](RvDdpUnit& u) {
         std::vector<std::string> list;
         u.GetVector(list);
       }},
      {"ElementOverTheLimit",
       Bytes("\0\0\0\1"
             "\x7f\xff\xff\xff",
             8),
       [](RvDdpUnit& u) {
         std::vector<std::string> list;
         u.GetVector(list);
       }},
  };
  for (Case const& row : rows) {
    SCOPED_TRACE(row.name);
    zu_test::temp_dir_t dir;
    test::ConnectedPair pair = test::ConnectUnix(dir.file("o.sock"));
    RvDdpUnit unit;
    unit.SetTransport(pair.server);
    pair.client->Send(row.wire, kLimit);
    try {
      row.read(unit);
      ADD_FAILURE() << "accepted";
    } catch (RvIpcError const& e) {
      ADD_FAILURE() << "transport error instead of a protocol error: " << e.what();
    } catch (RvException const& e) {
      EXPECT_NE(std::string::npos, std::string(e.what()).find("over the limit")) << e.what();
    }
    // The refused read closes the connection, leaving no descriptor.
    EXPECT_EQ(-1, pair.server->GetFileHandle());
  }
  EXPECT_EQ(16u * 1024 * 1024, kDdpMaxStringLength);
  EXPECT_EQ(1048576u, kDdpMaxVectorElements);
}

TEST_F(DdpUnit, StringAtTheCeilingIsAccepted) {
  // Exactly kDdpMaxStringLength bytes, the largest length the reader accepts.
  std::string const big(kDdpMaxStringLength, 'q');
  // 16 MiB is more than the socket buffer holds, so the writer needs its own thread while the
  // reader drains.
  std::thread peer([&] {
    RvDdpUnit unit;
    unit.SetTransport(pair_.client);
    unit.AddString(big);
    unit.Push();
  });
  std::string const got = reader_.GetString();
  peer.join();
  EXPECT_EQ(big.size(), got.size());
  EXPECT_TRUE(got == big);
}

TEST_F(DdpUnit, SentFileFollowsWhatWasBufferedBefore) {
  std::string const path = dir_.file("five.txt");
  std::ofstream(path) << "hello";
  writer_.AddInt32(7);
  // A non-local AddFile sends right away: first the buffered int32, then the file.
  ASSERT_TRUE(writer_.AddFile(path, false));
  // The path length is written as three zero bytes and its low byte, so the temporary path is
  // assumed shorter than 256 bytes. The 5 is the size of "hello".
  std::string const expected = Bytes("\0\0\0\7", 4) + Bytes("\0\0\0", 3) +
                               std::string(1, static_cast<char>(path.size())) + path + Bytes("\0\0\0\5", 4) + "hello";
  EXPECT_EQ(test::HexBytes(expected), test::HexBytes(Arrived(expected.size())));
}

TEST_F(DdpUnit, FileFieldsReadBackThroughTheUnit) {
  std::string const path = dir_.file("body.txt");
  std::ofstream(path) << "0123456789";
  // All three fields fit in the socket buffer, so the writer does not block before the same thread
  // reads them back.
  writer_.AddStringFromFile(path);
  // Offset 3, length 4 of "0123456789" gives "3456".
  writer_.AddBufferFromFile(path, 3, 4);
  writer_.AddFile(path, false);
  // No PostBuild is called: the AddFile below sends the buffered fields ahead of the file.
  EXPECT_EQ("0123456789", reader_.GetString());
  std::string slice(4, '\0');
  ASSERT_TRUE(reader_.GetBuffer(slice));
  EXPECT_EQ("3456", slice);
  // A non-local file reads back as path string, int32 size, then the raw body.
  EXPECT_EQ(path, reader_.GetString());
  unsigned const size = reader_.GetInt32();
  ASSERT_EQ(10u, size);
  std::string body(size, '\0');
  ASSERT_TRUE(reader_.GetBuffer(&body[0], size));
  EXPECT_EQ("0123456789", body);
}

TEST_F(DdpUnit, MissingFileFailsBeforeAnythingIsSent) {
  test::LogFile log(dir_);
  std::string const path = dir_.file("missing");
  writer_.AddInt32(1);
  try {
    // Stat fails before anything is written, so the buffered int32 1 is not sent either.
    writer_.AddFile(path, false);
    ADD_FAILURE() << "no exception";
  } catch (RvSystemError const& e) {
    EXPECT_EQ(ENOENT, e.ErrorCode());
  }
  EXPECT_TRUE(log.Contains("AddFile(" + path + " 0) - failed to stat file: " + std::strerror(ENOENT))) << log.Text();
  std::string extra(1, '\0');
  // Nothing reached the peer.
  EXPECT_THROW(pair_.server->Receive(extra, base::kTimeoutNowait), RvTimedOut);
  EXPECT_THROW(writer_.AddStringFromFile(path), RvSystemError);
  // The local mode never looks at the file.
  EXPECT_TRUE(writer_.AddFile(path, true));
}

TEST_F(DdpUnit, FailedPushKeepsTheBytes) {
  // Once both server-side descriptors are closed, writes from the client end fail within the loop.
  pair_.server->Close();
  pair_.listener->Close();
  std::string const chunk(256 * 1024, 'b');
  bool failed = false;
  // At most 100 rounds of 256 KiB; a write can still succeed while the kernel buffers take data.
  for (int i = 0; i < 100 && !failed; ++i) {
    writer_.Clear();
    writer_.AddBuffer(chunk);
    try {
      writer_.Push();
    } catch (RvException const&) {
      failed = true;
    }
  }
  ASSERT_TRUE(failed);
  // The failed Push leaves the chunk buffered for a retry.
  EXPECT_EQ(chunk.size(), writer_.Serialize().size());
}

// A passed deadline ends every read, also one whose bytes are queued already: a peer that
// never stops sending must not hold the reader past its deadline. The bytes stay unread.
TEST_F(DdpUnit, PassedDeadlineEndsEveryRead) {
  struct Case {
    char const* name;
    std::string wire;
    std::function<void(RvDdpUnit&)> read;
  };
  char buffer[4];
  // Each row queues enough bytes for its whole read, so only the deadline can stop it.
  Case const rows[] = {
      {"Int32", Bytes("\0\0\0\x09", 4), [](RvDdpUnit& u) { u.GetInt32(); }},
      {"Bool", Bytes("\0\0\0\x01", 4), [](RvDdpUnit& u) { u.GetBool(); }},
      {"Int64", Bytes("\0\0\0\0\0\0\0\x09", 8), [](RvDdpUnit& u) { u.GetInt64(); }},
      {"String", Bytes("\0\0\0\x01q", 5), [](RvDdpUnit& u) { u.GetString(); }},
      {"Vector", Bytes("\0\0\0\x01\0\0\0\x01q", 9),
       [](RvDdpUnit& u) {
         std::vector<std::string> list;
         u.GetVector(list);
       }},
      {"Buffer", Bytes("abcd", 4), [&buffer](RvDdpUnit& u) { u.GetBuffer(buffer, 4); }},
      {"BufferString", Bytes("abcd", 4),
       [](RvDdpUnit& u) {
         std::string text(4, '\0');
         u.GetBuffer(text);
       }},
  };
  RvDeadline const passed(base::kTimeoutNowait);
  // Spins until the deadline lies strictly in the past.
  while (!(passed < RvTime())) {}
  for (Case const& row : rows) {
    SCOPED_TRACE(row.name);
    zu_test::temp_dir_t dir;
    test::ConnectedPair pair = test::ConnectUnix(dir.file("p.sock"));
    RvDdpUnit unit;
    unit.SetTransport(pair.server);
    unit.SetDeadline(passed);
    pair.client->Send(row.wire, kLimit);
    EXPECT_THROW(row.read(unit), RvTimedOut);
    std::string queued(row.wire.size(), '\0');
    // The timed-out read took nothing; every queued byte is still there.
    ASSERT_TRUE(pair.server->Receive(queued, kLimit));
    EXPECT_EQ(test::HexBytes(row.wire), test::HexBytes(queued));
  }
  // Nothing queued: no wait either.
  reader_.SetDeadline(passed);
  EXPECT_THROW(reader_.GetInt32(), RvTimedOut);
}

TEST(DdpUnitUnbound, OperationsNameThemselvesWithoutAConnection) {
  struct Case {
    char const* name;
    std::function<void(RvDdpUnit&)> call;
    std::string text;
  };
  char buffer[4];
  // Each message starts with the operation name. GetBool reports as GetInt32, and buffer reads
  // give their length in the name.
  Case const rows[] = {
      {"Push", [](RvDdpUnit& u) { u.Push(); },
       "DdpUnit::Push: the 'connection' parameter contains invalid value 'null'"},
      {"GetInt32", [](RvDdpUnit& u) { u.GetInt32(); }, "DdpUnit::GetInt32: the 'connection'"},
      {"GetBool", [](RvDdpUnit& u) { u.GetBool(); }, "DdpUnit::GetInt32: the 'connection'"},
      {"GetInt64", [](RvDdpUnit& u) { u.GetInt64(); }, "DdpUnit::GetInt64: the 'connection'"},
      {"GetString", [](RvDdpUnit& u) { u.GetString(); }, "DdpUnit::GetString: the 'connection'"},
      {"GetVector",
       [](RvDdpUnit& u) {
         std::vector<std::string> list;
         u.GetVector(list);
       },
       "DdpUnit::GetVector: the 'connection'"},
      {"GetBuffer", [&buffer](RvDdpUnit& u) { u.GetBuffer(buffer, 4); }, "DdpUnit::GetBuffer(4): the 'connection'"},
      {"GetBufferNull", [](RvDdpUnit& u) { u.GetBuffer(nullptr, 4); }, "DdpUnit::GetBuffer(4): the 'buffer'"},
      {"GetBufferString",
       [](RvDdpUnit& u) {
         std::string text(3, '\0');
         u.GetBuffer(text);
       },
       "DdpUnit::GetBuffer(3): the 'connection'"},
      {"LocalAddress", [](RvDdpUnit& u) { u.GetLocalAddressAsString(); },
       "DdpUnit::GetLocalAddressAsString: the 'connection'"},
      {"RemoteAddress", [](RvDdpUnit& u) { u.GetRemoteAddressAsString(); },
       "DdpUnit::GetRemoteAddressAsString: the 'connection'"},
  };
  for (Case const& row : rows) {
    SCOPED_TRACE(row.name);
    RvDdpUnit unit;
    try {
      row.call(unit);
      ADD_FAILURE() << "no exception";
    } catch (RvParameterError const& e) {
      EXPECT_EQ(0u, std::string(e.what()).find(row.text)) << e.what();
    }
  }
}

TEST(DdpUnitUnbound, BufferOnlyWritersNeedNoConnection) {
  RvDdpUnit unit;
  // These only fill the buffer, so none of them needs a connection.
  EXPECT_TRUE(unit.AddInt32(1));
  EXPECT_TRUE(unit.AddString(std::string("x")));
  EXPECT_TRUE(unit.AddVector({"y"}));
  EXPECT_TRUE(unit.AddFile("/nowhere", true));
  EXPECT_TRUE(unit.PreBuild() && unit.PreParse() && unit.PostParse());
  // 4 for the int32, 4 + 1 for "x", 4 + 4 + 1 for the one-element vector, and 4 + 8 + 4 for the
  // local file "/nowhere" with size 0: 34 bytes.
  EXPECT_EQ(4u + 5u + 9u + 16u, unit.Serialize().size());
}

TEST(DdpUnitUnbound, Htonl64IsItsOwnInverse) {
  unsigned long long const value = 0x0102030405060708ULL;
  // Applying it twice gives the value back.
  EXPECT_EQ(value, htonl64(htonl64(value)));
  unsigned long long const wire = htonl64(value);
  unsigned char bytes[8];
  std::memcpy(bytes, &wire, sizeof bytes);
  // In memory the converted value is big-endian: bytes 01 to 08 in order.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(i + 1, bytes[i]);
}

TEST_F(DdpUnit, AddressTextsComeFromTheConnection) {
  // The unit passes the address texts through from its connection.
  EXPECT_EQ(pair_.server->GetRemoteAddressAsString(), reader_.GetRemoteAddressAsString());
  // The accepted end's local address is the listening path.
  EXPECT_EQ("local:" + dir_.file("u.sock"), reader_.GetLocalAddressAsString());
}

}  // namespace
}  // namespace ipc
}  // namespace ravlo
