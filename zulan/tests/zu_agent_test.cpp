/*
 * Drives zu_agent_t against a recording_agent_t double that listens on a socket in a temporary
 * directory. The tests check the request lines the double logs, the status-change signal, rights
 * handling, failures on a missing socket or an unknown application, and the request deadline.
 * Fixture members are built in declaration order: first the directory, then the double bound to
 * its socket, then the client.
 */
#include "zulan/zu_agent.h"

#include "ipc/kelpd/RvStatRecords.h"
#include "test_support/recording_agent.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

using zu_agent::marlix_app_id;
using zu_agent::scanner_app_id;

// Runs call and returns the what() text of any std::exception it throws, or "no exception" when it
// returns normally, so tests can compare failure messages as plain strings.
std::string text_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no exception";
}

class ZuAgent : public ::testing::Test {
protected:
  // The double and the fixture's clients share this address. The "local:" prefix marks a socket
  // path inside the temporary directory.
  std::string address() const { return "local:" + (dir_ / "agent.sock"); }
  // The lines the double logged, with the connection numbers taken out.
  std::vector<std::string> kinds() const {
    std::vector<std::string> lines;
    for (const std::string& line : peer_.requests())
      lines.push_back(line[0] == 'c' ? line.substr(line.find(' ') + 1) : line);
    return lines;
  }

  zu_test::temp_dir_t dir_;
  // The double is declared after dir_ and before agent_, so its socket exists inside the directory
  // before the client is built.
  zu_test::recording_agent_t peer_{address()};
  zu::zu_agent_t agent_{address(), 2};
  // Application requests embed this test process's pid, so the expected lines are built from it.
  const std::string pid_ = "pid=" + std::to_string(::getpid());
};

// Every request reaches the agent with its fields, the application's own
// session carrying it; pid 0 goes out as the panel's process id.
TEST_F(ZuAgent, SendsEachRequestWithItsFields) {
  peer_.set_config({{"Scanner/Level", "debug"}});
  EXPECT_EQ(agent_.get_status(), zu::zu_agent_status_t(2, 0));
  agent_.update_rights();
  agent_.i_am(scanner_app_id(), "alice", "ravlo-zu --tray");
  agent_.i_am(marlix_app_id(), "alice", "");
  agent_.subscr(scanner_app_id(), "/home/alice/.ravlo/.ravlo-zu");
  // The object info fields go out joined by '|' in constructor order, under a virstat_ex line that
  // has no application prefix.
  agent_.send_stat(scanner_app_id(), {ravlo::kelpd::ObjectInfoEx("/a", 0, "alice", "Eicar", 1, 8)});
  // The eight counters go out as key:value pairs. The expected line leaves out the fifth counter
  // (14) and sends the rest in a fixed order under keys of their own, so any change to that
  // mapping changes this string.
  agent_.send_global_stat(marlix_app_id(), std::array<std::size_t, 8>{10, 11, 12, 13, 14, 15, 16, 17});
  agent_.set_config(marlix_app_id(), {{"Marlix/Level", "alert"}});
  const auto config = agent_.get_config(scanner_app_id());
  EXPECT_EQ(*config, (zu::zu_agent_t::config_t{{"Scanner/Level", "debug"}}));

  // Application requests read "<kind> <id> <name> pid=<pid> ...", with 7/ravlo-scanner and
  // 61/ravlo-marlix as the two applications. The status, virstat_ex and globalstat lines carry no
  // such prefix.
  EXPECT_EQ(kinds(), (std::vector<std::string>{
                         "status",
                         "rights 7 ravlo-scanner " + pid_ + " 47 48 50 51 52 54",
                         "i_am 7 ravlo-scanner " + pid_ + " alice|ravlo-zu --tray",
                         "i_am 61 ravlo-marlix " + pid_ + " alice|",
                         "subscribe 7 ravlo-scanner " + pid_ + " /home/alice/.ravlo/.ravlo-zu",
                         "virstat_ex /a|0|alice|Eicar|1|8",
                         "globalstat 4:10 9:11 0:12 1:13 5:16 21:17 3:15",
                         "store 61 ravlo-marlix " + pid_ + " Marlix/Level=alert",
                         "config 7 ravlo-scanner " + pid_ + " flag=0",
                     }));
  // The scanner's requests share one connection, the monitor's another.
  const auto lines = peer_.requests();
  const auto connection = [&](std::size_t i) { return lines[i].substr(0, lines[i].find(' ')); };
  EXPECT_EQ(connection(1), connection(2));
  EXPECT_EQ(connection(1), connection(4));
  EXPECT_EQ(connection(1), connection(5));
  EXPECT_EQ(connection(1), connection(8));
  EXPECT_EQ(connection(3), connection(6));
  EXPECT_EQ(connection(3), connection(7));
  EXPECT_NE(connection(1), connection(3));
}

TEST_F(ZuAgent, SignalsAStatusChangeOnce) {
  int fired = 0;
  zu::zu_agent_status_t seen(0, 0);
  agent_.status_changed_signal.connect([&] {
    ++fired;
    seen = agent_.get_status();  // compares with the new status: no second firing
  });
  // The first poll after the double switches to (3, 6) fires the signal once, and the repeated
  // poll sees the same pair and stays quiet. Then (3, 1), which differs only in its code, fires a
  // second time.
  peer_.set_status(3, 6);
  EXPECT_EQ(agent_.get_status(), zu::zu_agent_status_t(3, 6));
  EXPECT_EQ(agent_.get_status(), zu::zu_agent_status_t(3, 6));
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(seen, zu::zu_agent_status_t(3, 6));
  peer_.set_status(3, 1);
  agent_.get_status();
  EXPECT_EQ(fired, 2);
}

TEST_F(ZuAgent, RightsFollowTheAgentAndFailClosed) {
  using namespace zu_rights;
  EXPECT_TRUE(agent_.get_rights().get(rights_run_scan));  // all granted before any answer
  // Answers map right numbers to grants. The single false entry turns off the scanner-settings
  // right while the others stay on.
  peer_.set_rights({{47, true}, {48, false}, {50, true}, {51, true}, {52, true}, {54, true}});
  agent_.update_rights();
  EXPECT_TRUE(agent_.get_rights().get(rights_run_scan));
  EXPECT_FALSE(agent_.get_rights().get(rights_scanner_settings));
  EXPECT_TRUE(agent_.get_rights().get(rights_marlix_settings));

  // An answer that leaves out a right does not grant it.
  peer_.set_rights({{47, true}});
  agent_.update_rights();
  EXPECT_TRUE(agent_.get_rights().get(rights_run_scan));
  EXPECT_FALSE(agent_.get_rights().get(rights_marlix_settings));

  // A failed exchange leaves nothing granted.
  ASSERT_EQ(::unlink((dir_ / "agent.sock").c_str()), 0);
  // Once the socket is removed the exchange throws, and the rights are cleared instead of being
  // kept from the last answer.
  EXPECT_THROW(agent_.update_rights(), std::exception);
  EXPECT_FALSE(agent_.get_rights().get(rights_run_scan));
}

TEST_F(ZuAgent, MissingSocketFileStopsEveryRequest) {
  // None of these addresses names a socket file: one is missing, one is a directory, and one is a
  // bare path without "local:". Each client must report (-1, 1) without firing the signal and fail
  // every request with "file <address> does not exist", quoting the address as given.
  const struct {
    const char* name;
    std::string address;
  } rows[] = {
      {"NoFile", "local:" + (dir_ / "absent.sock")},
      {"Directory", "local:" + dir_.path()},
      {"NoColonIsAPath", dir_ / "absent.sock"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    zu::zu_agent_t agent(row.address, 2);
    int fired = 0;
    agent.status_changed_signal.connect([&] { ++fired; });
    EXPECT_EQ(agent.get_status(), zu::zu_agent_status_t(-1, 1));
    EXPECT_EQ(fired, 0);
    const std::string expected = "file " + row.address + " does not exist";
    EXPECT_EQ(text_of([&] { agent.i_am(scanner_app_id(), "u", ""); }), expected);
    EXPECT_EQ(text_of([&] { agent.subscr(marlix_app_id(), "/p"); }), expected);
    EXPECT_EQ(text_of([&] { agent.get_config(scanner_app_id()); }), expected);
    EXPECT_EQ(text_of([&] { agent.set_config(scanner_app_id(), {}); }), expected);
    EXPECT_EQ(text_of([&] { agent.update_rights(); }), expected);
    // The file is checked before the application id.
    EXPECT_EQ(text_of([&] { agent.subscr({9, "other"}, "/p"); }), expected);
  }
  // No request from any of these clients reaches the double.
  EXPECT_TRUE(peer_.requests().empty());
}

TEST_F(ZuAgent, RefusesUnknownApplications) {
  // Id and name are checked as a pair, so 7 with the marlix name is refused. The message joins the
  // id and name with ':' and nothing is sent.
  EXPECT_EQ(text_of([&] { agent_.i_am({7, "ravlo-marlix"}, "u", ""); }), "unknown agent app id:7:ravlo-marlix");
  EXPECT_EQ(text_of([&] { agent_.get_config({62, "x"}); }), "unknown agent app id:62:x");
  EXPECT_TRUE(peer_.requests().empty());
}

TEST_F(ZuAgent, ModeStaysOff) {
  // Central-protection mode cannot be turned on: after set_hq_mode(true), get_hq_mode still
  // returns false.
  agent_.set_hq_mode(true);
  EXPECT_FALSE(agent_.get_hq_mode());
}

// A silent agent must not hold the GTK thread: the request ends at its deadline.
TEST_F(ZuAgent, StalledAgentEndsAtTheDeadline) {
  // The second constructor argument is the deadline, here one second. The check allows no less
  // than 900 ms and under 10 s, and a timed-out request reports (-1, 1).
  zu::zu_agent_t agent(address(), 1);
  peer_.stall_status();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(agent.get_status(), zu::zu_agent_status_t(-1, 1));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(900));
  EXPECT_LT(waited, std::chrono::seconds(10));
  // Lets the stalled double go, so the fixture can be torn down.
  peer_.release();
}

}  // namespace
