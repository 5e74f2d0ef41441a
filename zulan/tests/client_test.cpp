/*
 * Tests the command client against a monitor double listening on a socket in a temporary
 * directory. The tests cover the exact framed bytes of requests and of the session's end, the
 * reading of the two-string reply, the limits on reply size and on waiting, and the failure when
 * the socket file is missing. Each test gets a fresh directory and double from the fixture.
 * Clients are scoped in braces so that their destructor ends the session before the double's
 * record is checked.
 */
#include "zulan/client.h"

#include "test_support/monitor_double.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using zu_test::monitor_double_t;

class Client : public ::testing::Test {
protected:
  std::string socket_path() const { return dir_ / "task.sock"; }
  std::string address() const { return "local:" + socket_path(); }

  zu_test::temp_dir_t dir_;
  // peer_ is declared after dir_, so it is built once the directory exists and destroyed before
  // the directory goes.
  monitor_double_t peer_{{socket_path()}};
};

// The exact bytes of a session: each request framed as count and bytes, the
// version word "0.1" and the client name first, a blank after the command even
// without arguments, and the empty string that ends the session.
TEST_F(Client, SendsRequestsInTheWireFormat) {
  const struct {
    const char* name;
    const char* object;
    const char* command;
    const char* arguments;
    // The text the double must see inside one frame, before the zero count that ends the session.
    const char* request;
  } rows[] = {
      {"NoArguments", "zu_main", "show", "", "0.1 RavloUnixZU zu_main show "},
      {"OneArgument", "task", "set_hq_mode", "1", "0.1 RavloUnixZU task set_hq_mode 1"},
      {"ArgumentsWithBlanks", "task", "exclude", "/home/u/my file", "0.1 RavloUnixZU task exclude /home/u/my file"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    {
      dazuko::client_t client("RavloUnixZU", address(), 0);
      EXPECT_TRUE(client.send_command(row.object, row.command, row.arguments).first);
    }
    // Passes the count of connections so far, so the wait covers this row's session too and back()
    // holds it whole.
    ASSERT_TRUE(peer_.wait_closed(peer_.connections(), std::chrono::seconds(5)));
    // frame_count(0) is the empty string the client's destructor sends to end the session.
    EXPECT_EQ(peer_.received().back(), monitor_double_t::frame(row.request) + monitor_double_t::frame_count(0));
  }
}

TEST_F(Client, SendsSeveralRequestsOnOneSession) {
  {
    dazuko::client_t client("RavloUnixZU", address(), 0);
    client.send_command("zu_main", "show", "");
    // send_command_string takes the text after the version and client name, with the command's
    // trailing blank already written in.
    client.send_command_string("zu_main hello_world ");
  }
  ASSERT_TRUE(peer_.wait_closed(1, std::chrono::seconds(5)));
  EXPECT_EQ(peer_.received().at(0), monitor_double_t::frame("0.1 RavloUnixZU zu_main show ") +
                                        monitor_double_t::frame("0.1 RavloUnixZU zu_main hello_world ") +
                                        monitor_double_t::frame_count(0));
}

TEST_F(Client, EndsASessionWithoutCommandsWithTheEmptyString) {
  { dazuko::client_t client("RavloUnixZU", address(), 0); }
  ASSERT_TRUE(peer_.wait_closed(1, std::chrono::seconds(5)));
  // Four zero bytes: a count of zero and no payload.
  EXPECT_EQ(peer_.received().at(0), std::string(4, '\0'));
}

// Only the exact status "success" is success; the message comes back either way.
TEST_F(Client, ReadsTheTwoStringReply) {
  const struct {
    const char* name;
    std::string raw_reply;
    bool success;
    std::string message;
  } rows[] = {
      {"Success", monitor_double_t::reply("success", "scanned 1"), true, "scanned 1"},
      {"Error", monitor_double_t::reply("error", "no such task"), false, "no such task"},
      {"CapitalLetter", monitor_double_t::reply("Success", "m"), false, "m"},
      {"TrailingBlank", monitor_double_t::reply("success ", "m"), false, "m"},
      {"EmptyStatus", monitor_double_t::reply("", ""), false, ""},
      {"NulInMessage", monitor_double_t::frame("success") + monitor_double_t::frame(std::string("ab\0cd", 5)), true,
       "ab"},
      {"NegativeCount", monitor_double_t::frame("success") + monitor_double_t::frame_count(-1), false,
       "cannot get string"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row sets the double's answer to "status" and uses a new client, so every row is a
    // separate session.
    peer_.answer("status", row.raw_reply);
    dazuko::client_t client("RavloUnixZU", address(), 0);
    const auto result = client.send_command("task", "status", "");
    EXPECT_EQ(result.first, row.success);
    EXPECT_EQ(result.second, row.message);
  }
}

TEST_F(Client, RefusesAnOversizedReplyAndGoesOn) {
  // The frame claims 64 MiB but no bytes follow; the client refuses it by the count alone.
  peer_.answer("get_stat", monitor_double_t::frame("success") + monitor_double_t::frame_count(64 * 1024 * 1024));
  {
    dazuko::client_t client("RavloUnixZU", address(), 0);
    const auto result = client.send_command("task", "get_stat", "");
    EXPECT_FALSE(result.first);
    EXPECT_EQ(result.second.rfind("cannot get string", 0), 0u) << result.second;
  }
  // The refused session still closes, and the double takes the next one as usual.
  ASSERT_TRUE(peer_.wait_closed(1, std::chrono::seconds(5)));
  // The next session works as before.
  dazuko::client_t client("RavloUnixZU", address(), 0);
  EXPECT_TRUE(client.send_command("task", "status", "").first);
}

TEST_F(Client, GivesUpOnASilentPeerAfterHalfASecond) {
  // The double never answers "status". The lower bound of 450 ms leaves slack for timer rounding
  // below the half second.
  peer_.stay_silent("status");
  dazuko::client_t client("RavloUnixZU", address(), 0);
  const auto start = std::chrono::steady_clock::now();
  const auto result = client.send_command("task", "status", "");
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(result.first);
  EXPECT_FALSE(result.second.empty());
  EXPECT_GE(waited, std::chrono::milliseconds(450));
  EXPECT_LT(waited, std::chrono::seconds(5));
}

TEST_F(Client, ThrowsWhenTheSocketFileIsMissing) {
  const std::string missing = "local:" + (dir_ / "nobody.sock");
  EXPECT_THROW(dazuko::client_t("RavloUnixZU", missing, 0), std::exception);
  // The constructor throws before any connection is made, so the double counts none.
  EXPECT_EQ(peer_.connections(), 0);
}

}  // namespace
