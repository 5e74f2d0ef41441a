/*
 * Drives client sessions against a test server over both Unix and TCP transports, followed by
 * load, pid-file, open and construction cases on a single transport. Each parameterized test gets
 * its server and client specs from its Transport row, built in its own temp folder, and logs into
 * that folder so the steps taken can be checked. A session must be opened before Execute. Close
 * refuses later calls until the next Open, and Pause holds them until Resume or the caller's
 * deadline.
 */
#include "base/RvDeadline.h"
#include "base/RvException.h"
#include "base/RvTimeout.h"
#include "ipc/ConnSettings.h"
#include "ipc/RvClientSession.h"
#include "ipc/RvIpcFactory.h"
#include "ipc/RvOnDemandClientPoolManager.h"
#include "ipc/RvSessionExceptions.h"
#include "ipc/RvSingleton.h"
#include "ipc/tests/SessionFixtures.h"
#include "ipc/tests/TransportFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <list>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace ravlo {
namespace ipc {
namespace {

using base::RvDeadline;
using base::RvTimeout;
using test::AddOneClient;
using test::MakeClient;
using test::TestServer;
using test::WaitFor;

// A deadline n seconds after the moment this is called.
RvDeadline Seconds(int n) { return RvDeadline(RvTimeout(n, RvTimeout::SECONDS)); }

// The name shows up in test listings through PrintTo and through the name generator of the
// instantiation below.
struct Transport {
  char const* name;
  // The server's listening spec and the one clients use, made in the test's folder.
  std::function<std::pair<std::string, std::string>(zu_test::temp_dir_t const&)> specs;
};

// Names the row in test listings instead of its bytes.
void PrintTo(Transport const& transport, std::ostream* out) { *out << transport.name; }

std::pair<std::string, std::string> UnixSpecs(zu_test::temp_dir_t const& dir) {
  std::string const spec = "local:" + dir.file("server.sock");
  return {spec, spec};
}

std::pair<std::string, std::string> InetSpecs(zu_test::temp_dir_t const&) {
  std::string const spec = "inet:" + std::to_string(test::FreePort()) + "@127.0.0.1";
  return {spec, spec};
}

class SessionExchange : public ::testing::TestWithParam<Transport> {
protected:
  // GetParam is already usable in the constructor, so both specs are fixed before any test body
  // runs; dir_ is built before log_ because it is declared first.
  SessionExchange() : log_(dir_) {
    auto const specs = GetParam().specs(dir_);
    server_spec_ = specs.first;
    client_spec_ = specs.second;
  }

  zu_test::temp_dir_t dir_;
  test::LogFile log_;
  std::string server_spec_;
  std::string client_spec_;
};

TEST_P(SessionExchange, AnswersReachTheCaller) {
  TestServer server(server_spec_, 2);
  std::unique_ptr<RvSession> client = MakeClient();
  ASSERT_TRUE(client->Open(client_spec_, ConnSettings(1)));
  // 0xFFFFFFFE is the largest value whose answer, 0xFFFFFFFF, still fits in 32 bits without
  // wrapping.
  for (std::uint32_t value : {0u, 41u, 0xFFFFFFFEu}) {
    AddOneClient request(value, "tag-" + std::to_string(value));
    ASSERT_TRUE(client->Execute(&request, Seconds(5)));
    EXPECT_EQ(request.answer, value + 1);
    EXPECT_EQ(request.echoed, "tag-" + std::to_string(value));
  }
  // Three requests give three served.
  EXPECT_EQ(server.protocol().served, 3);
  server.Stop();
  // Stop comes first, so Failures holds everything the server recorded.
  EXPECT_TRUE(server.Failures().empty());
}

TEST_P(SessionExchange, UnknownProtocolIdFailsBothSides) {
  TestServer server(server_spec_, 1);
  std::unique_ptr<RvSession> client = MakeClient();
  client->Open(client_spec_, ConnSettings(1));
  // 0x7002 is a protocol id the server does not handle; its failure text gives it in decimal,
  // 28674.
  AddOneClient stranger(1, "x", 0x7002);
  // The server drops the connection without an answer: the client's read finds it closed, or
  // its send of the request already finds it gone.
  EXPECT_THROW(client->Execute(&stranger, Seconds(5)), base::RvException);
  ASSERT_TRUE(WaitFor([&] { return !server.Failures().empty(); }));
  EXPECT_EQ(server.Failures().front(), "server: unsupported protocol ID -> 28674");
  // The log line has no space after the arrow, unlike the Failures text.
  EXPECT_TRUE(log_.Contains("server: unsupported protocol ID ->28674"));
  // The next request on a fresh connection is served normally.
  AddOneClient request(5, "after");
  EXPECT_TRUE(client->Execute(&request, Seconds(5)));
  EXPECT_EQ(request.answer, 6u);
}

TEST_P(SessionExchange, ExecuteAfterCloseIsRefusedUntilOpen) {
  TestServer server(server_spec_, 1);
  std::unique_ptr<RvSession> client = MakeClient();
  client->Open(client_spec_, ConnSettings(1));
  // After Close, Execute is refused by the session's reference counter, as its message shows, and
  // nothing reaches the server.
  ASSERT_TRUE(client->Close());
  AddOneClient request(1, "closed");
  try {
    client->Execute(&request, Seconds(5));
    ADD_FAILURE() << "Execute after Close ran";
  } catch (base::RvThreadCanceled const& e) {
    EXPECT_STREQ(e.what(), "RefCounter: thread has been canceled");
  }
  EXPECT_EQ(server.protocol().served, 0);
  // Open lifts that refusal, and the same request then gets 1 + 1 = 2.
  client->Open(client_spec_, ConnSettings(1));
  EXPECT_TRUE(client->Execute(&request, Seconds(5)));
  EXPECT_EQ(request.answer, 2u);
}

TEST_P(SessionExchange, SuspendedExecuteWaitsForResume) {
  TestServer server(server_spec_, 1);
  std::unique_ptr<RvSession> client = MakeClient();
  client->Open(client_spec_, ConnSettings(1));
  ASSERT_TRUE(client->Pause());
  AddOneClient request(9, "held");
  std::atomic<bool> done{false};
  // Execute runs on another thread because it blocks while the session is paused.
  std::future<bool> result = std::async(std::launch::async, [&] {
    bool const ok = client->Execute(&request, Seconds(10));
    done = true;
    return ok;
  });
  // The pool's Sleep line shows the call is now waiting; until Resume it has neither returned nor
  // reached the server.
  ASSERT_TRUE(WaitFor([&] { return log_.Contains("RvOnDemandPoolManager::Sleep()"); }));
  EXPECT_FALSE(done);
  EXPECT_EQ(server.protocol().served, 0);
  ASSERT_TRUE(client->Resume());
  EXPECT_TRUE(result.get());
  EXPECT_EQ(request.answer, 10u);
  // This line shows that Execute saw the state change and called again after the resume.
  EXPECT_TRUE(log_.Contains("Session::Execute - a state has been changed, call again"));
}

TEST_P(SessionExchange, SuspendedExecuteTimesOutAtTheCallersDeadline) {
  TestServer server(server_spec_, 1);
  std::unique_ptr<RvSession> client = MakeClient();
  client->Open(client_spec_, ConnSettings(1));
  client->Pause();
  AddOneClient request(1, "late");
  // While paused, the call waits only until its own 50 ms deadline and then throws RvTimedOut.
  EXPECT_THROW(client->Execute(&request, RvDeadline(RvTimeout(50, RvTimeout::MILLISECONDS))), base::RvTimedOut);
}

TEST_P(SessionExchange, StatisticsRecordCountsTheExchanges) {
  TestServer server(server_spec_, 1);
  std::unique_ptr<RvSession> client = MakeClient();
  client->Open(client_spec_, ConnSettings(1, 1, 0, true));
  for (std::uint32_t value = 0; value < 3; ++value) {
    AddOneClient request(value, "counted");
    ASSERT_TRUE(client->Execute(&request, -1));  // a negative count: no limit for either phase
  }
  std::string const path = dir_.file("stat.txt");
  // DumpStat writes a text report to the given path, and the checks below read it back.
  client->DumpStat(path);
  std::ifstream in(path);
  std::string const text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The report opens with a line of 70 '=' signs and a "start:" line, then "curr:" and "period:";
  // a test this short has a period beginning "0d 0h 0m".
  EXPECT_EQ(text.find(std::string(70, '=') + "\nstart:  "), 0u) << text;
  EXPECT_NE(text.find("\ncurr:   "), std::string::npos) << text;
  EXPECT_NE(text.find("\nperiod: 0d 0h 0m "), std::string::npos) << text;
  // "created: 3" matches the three Execute calls above.
  EXPECT_NE(text.find("s\n\ncreated: 3; frequency: "), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Transports, SessionExchange,
                         ::testing::Values(Transport{"Unix", UnixSpecs}, Transport{"Tcp", InetSpecs}),
                         [](::testing::TestParamInfo<Transport> const& info) { return std::string(info.param.name); });

TEST(SessionExchangeLoad, ManyCallersGetTheirOwnAnswers) {
  zu_test::temp_dir_t dir;
  std::string const spec = "local:" + dir.file("load.sock");
  TestServer server(spec, 4);
  // A bounded client pool, so callers also queue for a free place.
  std::unique_ptr<RvSession> client = MakeClient();
  ASSERT_TRUE(client->Open(spec, ConnSettings(6)));
  int const kThreads = 16;
  int const kRequests = 40;
  std::atomic<int> wrong{0};
  std::atomic<int> failed{0};
  std::mutex reasons_mutex;
  std::string reasons;
  std::vector<std::thread> callers;
  for (int t = 0; t < kThreads; ++t) {
    callers.emplace_back([&, t] {
      for (int i = 0; i < kRequests; ++i) {
        // t * 1000 + i is unique for every caller and request here. For example, caller 3's fifth
        // request (i = 4) sends 3004 and must get back 3005 with the tag "caller-3-4".
        std::uint32_t const value = static_cast<std::uint32_t>(t * 1000 + i);
        AddOneClient request(value, "caller-" + std::to_string(t) + "-" + std::to_string(i));
        try {
          // A false return and a thrown exception both count as failed; only exceptions add text
          // to reasons.
          if (!client->Execute(&request, Seconds(20))) ++failed;
          if (request.answer != value + 1 ||
              request.echoed != "caller-" + std::to_string(t) + "-" + std::to_string(i)) {
            ++wrong;
          }
        } catch (std::exception const& e) {
          ++failed;
          // All callers share reasons, so each append happens under the mutex.
          std::lock_guard<std::mutex> lock(reasons_mutex);
          reasons += std::string(e.what()) + "\n";
        }
      }
    });
  }
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(failed, 0) << reasons;
  EXPECT_EQ(wrong, 0);
  // 16 callers × 40 requests = 640 exchanges must reach the server.
  EXPECT_EQ(server.protocol().served, kThreads * kRequests);
  server.Stop();
  EXPECT_TRUE(server.Failures().empty()) << ::testing::PrintToString(server.Failures());
}

TEST(SessionPidFile, AddressesComeFromTheFileAndServe) {
  zu_test::temp_dir_t dir;
  std::string const socket = dir.file("pid.sock");
  int const port = test::FreePort();
  std::string const pid_path = dir.file("server.pid");
  // The first line is the pid, followed by the socket path and a host:port line; only the last two
  // give addresses.
  std::ofstream(pid_path) << "4242\n" << socket << "\n127.0.0.1:" << port << "\n";
  TestServer server("local:" + socket, 1);
  std::unique_ptr<RvSession> client = MakeClient();
  std::vector<std::string> resolved;
  // The prefix is trimmed and lower-cased; the path after the first ':' is taken as written.
  ASSERT_TRUE(client->Open(std::list<std::string>{" PID :" + pid_path}, ConnSettings(1), &resolved));
  EXPECT_EQ(resolved, (std::vector<std::string>{"local:" + socket, "inet:" + std::to_string(port) + "@127.0.0.1"}));
  AddOneClient request(1, "pid");
  EXPECT_TRUE(client->Execute(&request, Seconds(5)));
  EXPECT_EQ(request.answer, 2u);
}

TEST(SessionPidFile, HostPortLineReachesATcpServer) {
  zu_test::temp_dir_t dir;
  int const port = test::FreePort();
  std::string const pid_path = dir.file("tcp.pid");
  std::ofstream(pid_path) << "1\n127.0.0.1:" << port << "\n";
  TestServer server("inet:" + std::to_string(port) + "@127.0.0.1", 1);
  std::unique_ptr<RvSession> client = MakeClient();
  // A single string spec also accepts the "pid:" prefix.
  ASSERT_TRUE(client->Open("pid:" + pid_path, ConnSettings(1)));
  AddOneClient request(20, "tcp");
  EXPECT_TRUE(client->Execute(&request, Seconds(5)));
  EXPECT_EQ(request.answer, 21u);
}

TEST(SessionPidFile, UnreadableOrEmptyFilesAreLoggedNotThrown) {
  zu_test::temp_dir_t dir;
  test::LogFile log(dir);
  std::string const only_pid = dir.file("only.pid");
  std::ofstream(only_pid) << "17\n";
  std::string const missing = dir.file("missing.pid");
  std::unique_ptr<RvSession> client = MakeClient();
  std::vector<std::string> resolved{"stale"};
  // Both bad pid files are logged and skipped, and Open still succeeds with the one literal
  // address.
  ASSERT_TRUE(client->Open(std::list<std::string>{"pid:" + only_pid, "pid:" + missing, "local:/tmp/x.sock"},
                           ConnSettings(1), &resolved));
  // The earlier "stale" content is replaced, not added to.
  EXPECT_EQ(resolved, std::vector<std::string>{"local:/tmp/x.sock"});
  EXPECT_TRUE(log.Contains("Can not find any address in pid file '" + only_pid + "'"));
  EXPECT_TRUE(log.Contains("Error during load and parse pid file '" + missing +
                           "':can not open file for reading:No such file or directory"));
}

TEST(SessionOpen, RejectsAnUnparsableEntryBeforeOpeningAnything) {
  std::unique_ptr<RvSession> client = MakeClient();
  std::vector<std::string> resolved{"kept"};
  try {
    // "nonsense" has no prefix, so the whole list is refused before any entry is opened.
    client->Open(std::list<std::string>{"local:/tmp/a", "nonsense"}, ConnSettings(1), &resolved);
    ADD_FAILURE() << "Open accepted an unparsable address";
  } catch (base::RvParameterError const& e) {
    EXPECT_STREQ(e.what(), "Session::Open: the 'address' parameter contains invalid value 'nonsense'");
  }
  // On refusal the output vector keeps its old content.
  EXPECT_EQ(resolved, std::vector<std::string>{"kept"});
  AddOneClient request(1, "never opened");
  try {
    // The session never left its initial state, and Execute is refused there.
    client->Execute(&request, Seconds(1));
    ADD_FAILURE() << "Execute ran on a session that was never opened";
  } catch (base::RvException const& e) {
    EXPECT_STREQ(e.what(), "Initial State: A session state doesn't allows to aquire connections");
  }
}

TEST(SessionConstruction, RefusesANullPoolManager) {
  try {
    // A null pool manager is refused in the constructor itself.
    RvClientSession session(nullptr);
    ADD_FAILURE() << "a session without a pool was built";
  } catch (base::RvParameterError const& e) {
    EXPECT_STREQ(e.what(), "Session::ctor: the 'PoolManager' parameter is invalid");
  }
}

}  // namespace
}  // namespace ipc
}  // namespace ravlo
