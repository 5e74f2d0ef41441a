/*
 * Checks the shared wire conventions: a request head of application id, name and process id, and a
 * typed response of type and code, each field a 4-byte big-endian integer and the name a 4-byte
 * length followed by its bytes. The fixture connects a Unix-domain pair; tests write raw bytes
 * from the client end and decode them through `reader_`, which reads the server end under a
 * 5-second deadline. Logged wrappers must report failures to the log and still pass them on.
 */
#include "base/RvDeadline.h"
#include "base/RvException.h"
#include "base/RvTimeout.h"
#include "ipc/RvDdpUnit.h"
#include "ipc/RvIPC.h"
#include "ipc/RvMessageConventions.h"
#include "ipc/tests/TransportFixtures.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <string>

namespace ravlo {
namespace kelpd {
namespace {

using base::RvDeadline;
using base::RvTimeout;

RvTimeout const kLimit(5, RvTimeout::SECONDS);

std::string Bytes(char const* data, std::size_t size) { return std::string(data, size); }

// A unit reading what the peer end of a Unix-domain connection writes.
class MessageConventions : public ::testing::Test {
protected:
  // `dir_` is declared first, so it is built before `log_` and the socket path use it.
  MessageConventions() : log_(dir_), pair_(ipc::test::ConnectUnix(dir_.file("m.sock"))) {
    reader_.SetTransport(pair_.server);
    reader_.SetDeadline(RvDeadline(kLimit));
  }
  void PeerWrites(std::string const& bytes) { pair_.client->Send(bytes, kLimit); }

  zu_test::temp_dir_t dir_;
  ipc::test::LogFile log_;
  ipc::test::ConnectedPair pair_;
  ipc::RvDdpUnit reader_;
};

// A pid of 0 is replaced by the caller's own; any other value is kept.
TEST(RequestHead, ZeroProcessIdStandsForTheCaller) {
  EXPECT_EQ(RvRequestHead::ForCaller(7, "panel", 0).pid, static_cast<std::uint32_t>(::getpid()));
  EXPECT_EQ(RvRequestHead::ForCaller(7, "panel", 1234).pid, 1234u);
}

TEST(RequestHead, FieldsGoOutInOrder) {
  ipc::RvDdpUnit unit;
  ASSERT_TRUE(RvRequestHead::ForCaller(0x0102, "ab", 1234).Write(unit));
  // 0x0102 → 00 00 01 02; "ab" → length 2 then its bytes; 1234 = 0x04D2.
  char const wire[] = {
      0x00, 0x00, 0x01, 0x02,                  // application id
      0x00, 0x00, 0x00, 0x02,       'a', 'b',  // application name
      0x00, 0x00, 0x04, char(0xD2),            // process id 1234
  };
  EXPECT_EQ(unit.Serialize(), Bytes(wire, sizeof wire));
}

TEST_F(MessageConventions, HeadReadsBackWithoutReplacingAZeroPid) {
  // Id 9, name of length 1 ("x"), pid 0: Read keeps the 0, unlike ForCaller.
  char const wire[] = {0, 0, 0, 9, 0, 0, 0, 1, 'x', 0, 0, 0, 0};
  PeerWrites(Bytes(wire, sizeof wire));
  RvRequestHead const head = RvRequestHead::Read(reader_);
  EXPECT_EQ(head.app_id, 9u);
  EXPECT_EQ(head.app_name, "x");
  EXPECT_EQ(head.pid, 0u);
}

TEST_F(MessageConventions, TypedResponseChecks) {
  struct Row {
    char const* name;
    std::string wire;
    char const* thrown;  // "" when accepted
    std::int32_t code;   // what the client keeps
  };
  Row const rows[] = {
      {"Accepted", Bytes("\0\0\0\2\0\0\0\1", 8), "", 1},
      // The type is checked first; no further field is read.
      {"WrongType", Bytes("\0\0\0\1", 4), "ConfigClient::invalid response type ->1", 0},
      {"NegativeType", Bytes("\xFF\xFF\xFF\xFF", 4), "ConfigClient::invalid response type ->-1", 0},
      // The code is kept before it is checked.
      {"Refused", Bytes("\0\0\0\2\0\0\0\2", 8), "ConfigClient::ParseResponse - invalid response code", 2},
  };
  // All rows share one connection, so a row that reads too few or too many bytes shifts every
  // later row.
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    PeerWrites(row.wire);
    std::int32_t code = 0;
    std::string thrown;
    try {
      LoggedParse([&] {
        ReadTypedResponse(reader_, "ConfigClient", code);
        return true;
      });
    } catch (base::RvException const& e) {
      thrown = e.what();
    }
    EXPECT_EQ(thrown, row.thrown);
    EXPECT_EQ(code, row.code);
    // Only rejected rows are logged, with LoggedParse's prefix.
    if (*row.thrown) {
      EXPECT_TRUE(log_.Contains(std::string("in parse client response: ") + row.thrown));
    }
  }
  // Every row's bytes were consumed and no more.
  std::string extra(1, '\0');
  // A no-wait receive of one byte times out only when the stream holds nothing more.
  EXPECT_THROW(pair_.server->Receive(extra, base::kTimeoutNowait), base::RvTimedOut);
}

TEST(TypedResponse, ServerWritesTypeAndCode) {
  ipc::RvDdpUnit accepted;
  // Type is 2 either way; acceptance writes code 1, refusal code 2.
  WriteTypedResponse(accepted, true, "RightsServer");
  EXPECT_EQ(accepted.Serialize(), Bytes("\0\0\0\2\0\0\0\1", 8));
  ipc::RvDdpUnit refused;
  WriteTypedResponse(refused, false, "RightsServer");
  EXPECT_EQ(refused.Serialize(), Bytes("\0\0\0\2\0\0\0\2", 8));
}

TEST_F(MessageConventions, BuildFailuresAreLoggedAndPassedOn) {
  EXPECT_THROW(LoggedBuild([]() -> bool { throw base::RvException("callback failed"); }), base::RvException);
  EXPECT_TRUE(log_.Contains("in build response to client: callback failed"));
  EXPECT_TRUE(LoggedBuild([] { return true; }));
  // RequestDescriptor gives the handle of the transport the unit reads.
  EXPECT_EQ(RequestDescriptor(reader_), pair_.server->GetFileHandle());
}

}  // namespace
}  // namespace kelpd
}  // namespace ravlo
