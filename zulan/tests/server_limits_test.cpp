// The command server under pressure: out of descriptors, out of threads, flooded with
// connections, or stuck writing to a client that never reads. A small application
// that echoes each request stands in for the panel's handlers.
#include "base/RvTimeout.h"
#include "common/tests/log_capture.h"
#include "ipc/RvIPC.h"
#include "test_support/temp_dir.h"
#include "test_support/wait_until.h"
#include "zulan/rvipc_wrapper.h"
#include "zulan/server.h"
#include "zulan/tests/raw_client.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

struct echo_app_t {};
// Its handlers wait for their requests without limit, so its connections hold their
// places for as long as a test needs them, however slow the machine.
struct patient_echo_app_t {};

// Answers each request with "success" and the request itself; an empty string ends
// the session.
class echo_singer_t : public dazuko::virtual_singer_t {
public:
  echo_singer_t(const boost::shared_ptr<ravlo::ipc::RvIPC>& connection, bool patient)
      : connection_(connection), framing_(connection), patient_(patient) {}
  void exec() override {
    const std::string line = patient_ ? read_patiently() : framing_.get_str();
    if (line.empty()) throw std::runtime_error("end of session");
    framing_.send_str("success");
    framing_.send_str(line);
  }

private:
  std::string read_patiently() {
    char head[4];
    receive(head, sizeof head);
    std::uint32_t wire;
    std::memcpy(&wire, head, sizeof wire);
    std::string text(ntohl(wire), '\0');
    if (!text.empty()) receive(&text[0], static_cast<int>(text.size()));
    return text;
  }
  void receive(char* bytes, int count) {
    int received = count;
    if (!connection_->Receive(bytes, &received, ravlo::base::RvTimeout()) || received != count)
      throw std::runtime_error("cannot receive");
  }

  boost::shared_ptr<ravlo::ipc::RvIPC> connection_;
  dazuko::rvipc_wrapper framing_;
  bool patient_;
};

}  // namespace

namespace dazuko {

template <>
std::unique_ptr<virtual_singer_t> virtual_singer_t::get_singer<echo_app_t>(
    echo_app_t&, const boost::shared_ptr<ravlo::ipc::RvIPC>& connection) {
  return std::unique_ptr<virtual_singer_t>(new echo_singer_t(connection, false));
}

template <>
std::unique_ptr<virtual_singer_t> virtual_singer_t::get_singer<patient_echo_app_t>(
    patient_echo_app_t&, const boost::shared_ptr<ravlo::ipc::RvIPC>& connection) {
  return std::unique_ptr<virtual_singer_t>(new echo_singer_t(connection, true));
}

}  // namespace dazuko

namespace {

using namespace std::chrono_literals;
using zu_test::raw_client_t;
using zu_test::wait_until;

bool echoes(raw_client_t& client, const std::string& line) {
  return client.request(line) && client.reply() == std::make_pair(std::string("success"), line);
}

// Ends the session and waits until the server has closed its end: its thread is then
// done with the connection and does not wake while the process exits.
void end_session(raw_client_t& client) {
  client.send(zu_test::frame(""));
  EXPECT_TRUE(client.closed_by_server());
}

// A server on its own socket in the folder, on a detached thread for the rest of the
// process; returns the socket's path once it takes connections.
template <class App = echo_app_t>
std::string start_echo_server(const zu_test::temp_dir_t& dir) {
  static App app;
  const std::string path = dir / "echo.sock";
  std::thread([path] { dazuko::server_t<App> server(app, "local:" + path, 32); }).detach();
  // A whole session, so that nothing of the probe is left running on the server.
  const auto served = [&] {
    raw_client_t probe(path);
    if (!probe.connected() || !echoes(probe, "probe")) return false;
    end_session(probe);
    return true;
  };
  if (!wait_until(served)) throw std::runtime_error("server never listened");
  return path;
}

int highest_descriptor() {
  int highest = 2;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (dirent* entry = readdir(dir)) highest = std::max(highest, std::atoi(entry->d_name));
    closedir(dir);
  }
  return highest;
}

// Ends a death test's child: the text goes to the parent through standard error.
void finish(bool passed, const char* what) {
  std::fprintf(stderr, "%s: %s\n", passed ? "passed" : "failed", what);
  _exit(passed ? 0 : 1);
}

TEST(CommandServerLimits, ConnectionsBeyondTheCapAreClosedAtOnce) {
  zu_test::temp_dir_t dir;
  // Opening the cap's worth may take longer than a request may: the connections must
  // not be closed as idle meanwhile.
  const std::string path = start_echo_server<patient_echo_app_t>(dir);
  zu_test::log_capture_t log(zu::level_error);
  const int cap = dazuko::server_t<patient_echo_app_t>::max_connections;
  std::vector<std::unique_ptr<raw_client_t>> open;
  std::unique_ptr<raw_client_t> refused;
  while (!refused && open.size() < static_cast<std::size_t>(cap) + 20) {
    std::unique_ptr<raw_client_t> client(new raw_client_t(path));
    ASSERT_TRUE(client->connected());
    if (echoes(*client, "hello")) {
      open.push_back(std::move(client));
    } else {
      refused = std::move(client);
    }
  }
  ASSERT_TRUE(refused) << "more than " << cap << " connections were served at once";
  // The probe that saw the server listen may be a moment late in leaving the count.
  EXPECT_GE(open.size(), static_cast<std::size_t>(cap - 1));
  EXPECT_LE(open.size(), static_cast<std::size_t>(cap));
  EXPECT_TRUE(refused->closed_by_server());
  // A flood beyond the cap is logged once, not once per connection.
  for (int i = 0; i < 10; ++i) {
    raw_client_t more(path);
    EXPECT_TRUE(more.closed_by_server());
  }
  EXPECT_EQ(log.count("too many connections"), 1u);

  // Once one leaves, a new client is served again.
  end_session(*open.back());
  open.pop_back();
  EXPECT_TRUE(wait_until([&] {
    raw_client_t client(path);
    if (!echoes(client, "again")) return false;
    end_session(client);
    return true;
  }));
  for (auto& client : open) end_session(*client);
}

// Connections that never send a request once held every place for as long as they
// stayed: each is closed once its request is overdue, and the server serves again.
TEST(CommandServerLimits, IdleConnectionsGiveUpTheirPlaces) {
  zu_test::temp_dir_t dir;
  const std::string path = start_echo_server(dir);
  const std::chrono::milliseconds bound = std::chrono::seconds(dazuko::rvipc_wrapper::request_wait_seconds);
  std::vector<std::unique_ptr<raw_client_t>> idle;
  for (int i = 0; i < dazuko::server_t<echo_app_t>::max_connections; ++i) {
    idle.emplace_back(new raw_client_t(path));
    ASSERT_TRUE(idle.back()->connected());
  }
  EXPECT_TRUE(wait_until(
      [&] {
        raw_client_t client(path);
        if (!echoes(client, "served")) return false;
        end_session(client);
        return true;
      },
      4 * bound));
  for (auto& client : idle) ASSERT_TRUE(client->hung_up_within(2 * bound));
}

// The peer stops reading: the server gives up on it after a few seconds, whether its
// replies pile up or one reply is larger than the socket can hold.
TEST(CommandServerLimits, ClientThatNeverReadsLosesItsConnection) {
  zu_test::temp_dir_t dir;
  const std::string path = start_echo_server(dir);
  const std::string large(900 * 1024, 'x');
  struct row_t {
    const char* name;
    bool flood;
    std::string request;
  } const rows[] = {
      {"ManySmallReplies", true, "hello"},
      {"OneLargeReply", false, large},
  };
  for (const row_t& row : rows) {
    SCOPED_TRACE(row.name);
    raw_client_t client(path);
    ASSERT_TRUE(client.connected());
    if (row.flood) {
      EXPECT_GT(client.flood(row.request), 0);
    } else {
      ASSERT_TRUE(client.request(row.request));
    }
    EXPECT_TRUE(client.hung_up_within(4 * dazuko::rvipc_wrapper::reply_wait_seconds * 1000ms));
    raw_client_t next(path);
    EXPECT_TRUE(echoes(next, "still serving"));
    end_session(next);
  }
}

// With every descriptor of the process in use the server cannot accept; it waits and
// accepts the same connection once descriptors are free again.
void accept_without_descriptors() {
  zu_test::temp_dir_t dir;
  zu_test::log_capture_t log(zu::level_error);
  const std::string path = start_echo_server(dir);
  // The sanitizers check an object's type the first time they meet it with the help
  // of a pipe, so every kind of object a connection makes and drops, and the accept's
  // error, must be met while descriptors are still there.
  for (int i = 0; i < 2; ++i) {
    raw_client_t warm_up(path);
    if (!echoes(warm_up, "warm-up")) finish(false, "the server did not answer");
    end_session(warm_up);
  }
  const ravlo::base::RvSystemError warm_up("warm-up", EMFILE);
  if (warm_up.ErrorCode() != EMFILE || *warm_up.what() == '\0') finish(false, "the error lost its code");
  rlimit limit;
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = static_cast<rlim_t>(highest_descriptor()) + 1 + 16;
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) finish(false, "cannot lower the descriptor limit");
  std::vector<int> fillers;
  for (int fd; (fd = open("/dev/null", O_RDONLY)) >= 0;) fillers.push_back(fd);
  if (fillers.empty()) finish(false, "no descriptor was left to fill");
  // The client takes the last descriptor; the server has none for its end.
  close(fillers.back());
  fillers.pop_back();
  raw_client_t client(path);
  if (!client.connected() || !client.request("hello")) finish(false, "the client could not connect");
  if (!wait_until([&] { return log.count("cannot accept a connection") > 0; }))
    finish(false, "the server never ran out of descriptors");
  for (int i = 0; i < 4; ++i) {
    close(fillers.back());
    fillers.pop_back();
  }
  finish(client.reply() == std::make_pair(std::string("success"), std::string("hello")),
         "the waiting client was served");
}

TEST(CommandServerLimits, OutOfDescriptorsTheServerWaitsAndAcceptsAgain) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(accept_without_descriptors(), ::testing::ExitedWithCode(0), "passed: the waiting client was served");
}

// When no thread can be started for a connection, that connection is closed and the
// server goes on. Root may start threads beyond any limit, so the child plays an
// ordinary user.
void serve_without_threads() {
  if (geteuid() == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) finish(false, "cannot become an ordinary user");
    prctl(PR_SET_DUMPABLE, 1);  // keeps /proc/self readable for the sanitizers
  }
  zu_test::temp_dir_t dir;
  zu_test::log_capture_t log(zu::level_error);
  const std::string path = start_echo_server(dir);
  rlimit saved;
  getrlimit(RLIMIT_NPROC, &saved);
  rlimit none = saved;
  none.rlim_cur = 1;
  if (setrlimit(RLIMIT_NPROC, &none) != 0) finish(false, "cannot lower the process limit");
  raw_client_t unserved(path);
  if (!unserved.connected()) finish(false, "the client could not connect");
  unserved.request("hello");  // the server may have closed the connection already
  const bool closed = unserved.closed_by_server();
  setrlimit(RLIMIT_NPROC, &saved);
  if (!closed) finish(false, "the connection without a thread stayed open");
  if (log.count("cannot serve a connection") == 0) finish(false, "no thread start failed");
  raw_client_t next(path);
  finish(echoes(next, "hello"), "the server went on");
}

TEST(CommandServerLimits, ConnectionWhoseThreadCannotStartIsClosed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(serve_without_threads(), ::testing::ExitedWithCode(0), "passed: the server went on");
}

}  // namespace
