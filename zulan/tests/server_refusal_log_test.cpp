#include "common/tests/log_capture.h"
#include "zulan/client.h"
#include "zulan/tests/core_fixture.h"
#include "zulan/tests/raw_client.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <string>
#include <thread>

using zu_test::frame;
using zu_test::frame_count;
using zu_test::raw_client_t;

namespace {

// The threshold the panel logs at unless its settings or command line ask otherwise.
const zu::level_t default_threshold = zu::level_alert;

class CommandServerRefusals : public zu_test::core_test_t {
protected:
  // A request carried out, which ends any spell of refusals.
  static void serve_one() {
    dazuko::client_t client("RavloUnixZU", "local:" + zu_test::socket_path(), 1000);
    EXPECT_EQ(client.send_command("zu_main", "hello_world", "").second, "Hello, World!");
  }

  static bool refused(const std::string& bytes) {
    raw_client_t client(zu_test::socket_path());
    return client.send(bytes) && client.closed_by_server();
  }
};

// Refused frames and requests once left a line only at debug or info, so a panel at its
// default threshold said nothing about them. Each kind now leaves one line per spell, naming
// the peer's user; a request carried out begins a new spell.
TEST_F(CommandServerRefusals, EachKindIsLoggedOncePerSpellAtTheDefaultThreshold) {
  const std::string peer = "(peer uid " + std::to_string(getuid()) + "): ";
  const struct {
    const char* name;
    std::string bytes;
    std::string line;
  } rows[] = {
      {"OversizedFrame", frame_count(0x7fffffff),
       "command frame refused " + peer + "cannot get string: a string of 2147483647 bytes exceeds the limit"},
      {"NegativeFrame", frame_count(-5), "command frame refused " + peer + "cannot get string"},
      {"UnknownCommand", frame("0.1 RavloUnixZU zu_main dance now"),
       "command request refused " + peer + "unknown command: dance"},
      {"OtherVersion", frame("0.2 RavloUnixZU zu_main hello_world "),
       "command request refused " + peer + "incorrect client protocol version: 0.2"},
      {"OtherObject", frame("0.1 RavloUnixZU task hello_world "),
       "command request refused " + peer + "the process does not support this type of commands"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    serve_one();
    zu_test::log_capture_t log(default_threshold);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(refused(row.bytes));
    // A refused frame closes the connection before the line is written.
    EXPECT_TRUE(zu_test::wait_for([&] { return log.count(row.line) >= 1; }));
    serve_one();
    EXPECT_EQ(log.count(row.line), 1u);
    ASSERT_TRUE(refused(row.bytes));
    EXPECT_TRUE(zu_test::wait_for([&] { return log.count(row.line) >= 2; }));
    EXPECT_EQ(log.count(row.line), 2u);
    // Nothing else of these refusals reaches the default threshold.
    EXPECT_EQ(log.count(" refused "), 2u);
  }
}

// A client that leaves without the empty string, or that goes away before its reply, is
// no refusal and leaves no line at the default threshold.
TEST_F(CommandServerRefusals, PeerThatLeavesIsNoRefusal) {
  serve_one();
  zu_test::log_capture_t log(default_threshold);
  {
    raw_client_t client(zu_test::socket_path());
    ASSERT_TRUE(client.send(frame_count(100) + "0.1 Ravlo"));
  }
  {
    raw_client_t client(zu_test::socket_path());
    ASSERT_TRUE(client.request("0.1 RavloUnixZU zu_main hello_world "));
  }
  serve_one();
  EXPECT_EQ(log.count(" refused "), 0u);
}

// Another user's connection is named by its user at the default threshold; playing that
// user needs root. The connecting thread alone takes the other user's identity.
TEST_F(CommandServerRefusals, AnotherUsersConnectionNamesItsUser) {
  if (getuid() != 0) GTEST_SKIP() << "playing another user needs root";
  serve_one();
  zu_test::log_capture_t log(default_threshold);
  bool closed = false;
  std::thread([&] {
    if (syscall(SYS_setresuid, -1, 65534, -1) != 0) return;
    raw_client_t client(zu_test::socket_path());
    closed = client.connected() && client.closed_by_server();
  }).join();
  EXPECT_TRUE(closed);
  EXPECT_EQ(log.count("connection of another user refused (peer uid 65534)"), 1u);
}

}  // namespace
