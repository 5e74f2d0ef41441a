#include "common/tests/log_capture.h"
#include "common/zu_message.h"
#include "zulan/client.h"
#include "zulan/rvipc_wrapper.h"
#include "zulan/server.h"
#include "zulan/tests/core_fixture.h"
#include "zulan/tests/raw_client.h"
#include "zulan/zu_singer.h"
#include "test_support/temp_dir.h"

#include <boost/make_shared.hpp>
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

using zu_test::frame;
using zu_test::frame_count;
using zu_test::raw_client_t;
using zu_test::recorded;
using zu_test::wait_for;

namespace {

// The most this process has held in memory so far (VmHWM), in KiB.
long peak_memory_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.compare(0, 6, "VmHWM:") == 0) return std::stol(line.substr(6));
  return -1;
}

// Runs `work` on a thread of its own whose effective user is `uid`: the server takes
// the peer's user from the connecting thread. A forked child of this many-threaded
// process could deadlock on a lock another thread held at the fork; a thread cannot.
// The raw system call changes the calling thread alone, and its credentials end with it.
template <class Work>
bool as_user(uid_t uid, Work work) {
  bool result = false;
  std::thread([&] {
    if (syscall(SYS_setresuid, -1, uid, -1) != 0) return;
    result = work();
  }).join();
  return result;
}

class Server : public zu_test::core_test_t {
protected:
  std::pair<bool, std::string> send(const std::string& command, const std::string& arguments) {
    dazuko::client_t client("RavloUnixZU", "local:" + zu_test::socket_path(), 1000);
    return client.send_command("zu_main", command, arguments);
  }
};

// Every command's reply, and what reaches the parts on the GTK thread. The
// arguments keep the blank that follows the command word.
TEST_F(Server, AnswersEachCommandAndHandsItsWorkToTheGtkThread) {
  zu::zu_message_t message("guard started");
  message.source = "Marlix";
  const std::string message_archive = message.get_archive();
  struct row_t {
    const char* name;
    const char* command;
    std::string arguments;
    const char* reply;
    std::function<bool()> done;  // what the command left in the parts
  } rows[] = {
      {"ChangeStatus", "change_status", "x", "", [] { return true; }},
      {"HelloWorld", "hello_world", "", "Hello, World!", [] { return true; }},
      {"Notify", "notify", "a b", "",
       [] { return !recorded().threats.empty() && recorded().threats.back() == " a b"; }},
      {"NotifyNoncurable", "notify_noncurable", "a b", "",
       [] { return !recorded().threats.empty() && recorded().threats.back() == "noncurable  a b"; }},
      {"FileReport", "file_report", "22 serialization::archive", "",
       [] {
         return recorded().locked(
             [] { return !recorded().reports.empty() && recorded().reports.back() == " 22 serialization::archive"; });
       }},
      {"ScanQuotedList", "scan", "/tmp/a,\"/tmp/b c\",file:///tmp/d%20e", "",
       [] {
         return recorded().locked([] {
           return !recorded().scans.empty() &&
                  recorded().scans.back() == std::vector<std::string>{"/tmp/a", "/tmp/b c", "/tmp/d e"};
         });
       }},
      {"Release", "release", "7", "", [] { return !recorded().released.empty() && recorded().released.back() == 7; }},
      {"Message", "message", message_archive, "",
       [] {
         return recorded().locked(
             [] { return !recorded().journal.empty() && recorded().journal.back() == "Marlix|0|guard started"; });
       }},
  };
  for (auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::pair<bool, std::string> reply = send(row.command, row.arguments);
    EXPECT_TRUE(reply.first) << reply.second;
    EXPECT_EQ(reply.second, row.reply);
    EXPECT_TRUE(wait_for(row.done));
  }
}

TEST_F(Server, ShowPresentsTheHiddenMainWindow) {
  gtk_widget_hide(w("window1"));
  zu_test::pump();
  EXPECT_TRUE(send("show", "").first);
  EXPECT_TRUE(wait_for([this] { return GTK_WIDGET_VISIBLE(w("window1")); }));
}

// A release without a number closes nothing and is still a success.
TEST_F(Server, ReleaseWithoutANumberClosesNothing) {
  const std::size_t before = recorded().released.size();
  EXPECT_TRUE(send("release", "x").first);
  EXPECT_TRUE(send("hello_world", "").first);
  zu_test::pump();
  EXPECT_EQ(recorded().released.size(), before);
}

// An empty scan list starts nothing; the blank after the command is no path.
TEST_F(Server, ScanOfNothingStartsNothing) {
  const std::size_t before = recorded().locked([] { return recorded().scans.size(); });
  EXPECT_TRUE(send("scan", "").first);
  zu_test::pump();
  const auto scans = recorded().locked([] { return recorded().scans; });
  for (std::size_t i = before; i < scans.size(); ++i) EXPECT_TRUE(scans[i].empty());
}

TEST_F(Server, GuardStatusChangeRepliesAtOnceAndRefreshesThePanelLater) {
  const int before = recorded().locked([] { return recorded().result_counts; });
  EXPECT_TRUE(send("guard_status_changed", "").first);
  EXPECT_TRUE(wait_for([&] { return recorded().locked([] { return recorded().result_counts; }) > before; }));
}

// Failed requests are answered "error" with the reason, then the connection ends.
TEST_F(Server, AnswersBadRequestsWithErrorAndCloses) {
  const struct {
    const char* name;
    const char* request;
    const char* message;
  } rows[] = {
      {"OtherVersion", "0.2 RavloUnixZU zu_main hello_world ", "incorrect client protocol version: 0.2, needed 0.1"},
      {"OtherObject", "0.1 RavloUnixZU task hello_world ", "the process does not support this type of commands"},
      {"UnknownCommand", "0.1 RavloUnixZU zu_main dance now", "unknown command: dance"},
      {"BadMessageArchive", "0.1 RavloUnixZU zu_main message not an archive", nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    raw_client_t client(zu_test::socket_path());
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.request(row.request));
    const auto reply = client.reply();
    EXPECT_EQ(reply.first, "error");
    if (row.message != nullptr) {
      EXPECT_EQ(reply.second, row.message);
    } else {
      EXPECT_FALSE(reply.second.empty());
    }
    EXPECT_TRUE(client.closed_by_server());
  }
}

// Messages whose formats ask for widths of gigabytes once made the panel build such
// texts: each is answered "error" with the reason, nothing reaches the journal, the
// server goes on serving and the process's peak memory stays where it was.
TEST_F(Server, RefusesMessagesWithHugeWidthsAndStaysFlat) {
  EXPECT_EQ(send("hello_world", "").second, "Hello, World!");
  const long before = peak_memory_kib();
  ASSERT_GT(before, 0);
  const std::size_t entries = recorded().locked([] { return recorded().journal.size(); });
  for (const char* file :
       {"message_width_two_billion.txt", "message_width_near_int_limit.txt", "message_two_large_widths.txt"}) {
    SCOPED_TRACE(file);
    raw_client_t client(zu_test::socket_path());
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.request("0.1 RavloUnixZU zu_main message " +
                               zu_test::read_file(std::string(ZU_COMMON_TEST_DATA_DIR) + "/" + file)));
    const auto reply = client.reply();
    EXPECT_EQ(reply.first, "error");
    EXPECT_NE(reply.second.find("a width larger than 1024"), std::string::npos) << reply.second;
    EXPECT_TRUE(client.closed_by_server());
  }
  EXPECT_EQ(send("hello_world", "").second, "Hello, World!");
  zu_test::pump();
  EXPECT_EQ(recorded().locked([] { return recorded().journal.size(); }), entries);
  // A single refused width would have cost gigabytes; 64 MiB leaves room for threads.
  EXPECT_LT(peak_memory_kib() - before, 64 * 1024);
}

// Widths within their bound still add up: one request of a megabyte with a hundred
// thousand of them once rendered a text of a hundred megabytes and kept it. Such a
// message is refused like a huge width, and memory stays flat; a plain message of a
// megabyte still reaches the journal whole.
TEST_F(Server, RefusesAMessageThatWouldRenderTooMuchButTakesAPlainMegabyte) {
  EXPECT_EQ(send("hello_world", "").second, "Hello, World!");
  const long before = peak_memory_kib();
  ASSERT_GT(before, 0);
  const std::size_t entries = recorded().locked([] { return recorded().journal.size(); });
  zu::zu_message_t wide;
  wide.source = "Marlix";
  for (int i = 0; i < 30000; ++i) wide.format += "%%1024s";
  {
    raw_client_t client(zu_test::socket_path());
    ASSERT_TRUE(client.request("0.1 RavloUnixZU zu_main message " + wide.get_archive()));
    const auto reply = client.reply();
    EXPECT_EQ(reply.first, "error");
    EXPECT_NE(reply.second.find("a text longer than"), std::string::npos) << reply.second;
    EXPECT_TRUE(client.closed_by_server());
  }
  zu_test::pump();
  EXPECT_EQ(recorded().locked([] { return recorded().journal.size(); }), entries);
  EXPECT_LT(peak_memory_kib() - before, 64 * 1024);

  zu::zu_message_t plain(std::string(1000 * 1000, 'x'));
  plain.source = "Marlix";
  raw_client_t client(zu_test::socket_path());  // waits longer for the reply than the panel's client
  ASSERT_TRUE(client.request("0.1 RavloUnixZU zu_main message " + plain.get_archive()));
  EXPECT_EQ(client.reply(), std::make_pair(std::string("success"), std::string()));
  EXPECT_TRUE(wait_for([&] {
    return recorded().locked([&] {
      return !recorded().journal.empty() && recorded().journal.back() == "Marlix|0|" + std::string(1000 * 1000, 'x');
    });
  }));
}

TEST_F(Server, RequestWithoutCommandGetsNoReplyAndKeepsTheConnection) {
  raw_client_t client(zu_test::socket_path());
  ASSERT_TRUE(client.request("0.1 RavloUnixZU zu_main"));
  EXPECT_EQ(client.read_for(std::chrono::milliseconds(300), 1), "");
  ASSERT_TRUE(client.request("0.1 RavloUnixZU zu_main hello_world"));
  EXPECT_EQ(client.reply(), std::make_pair(std::string("success"), std::string("Hello, World!")));
}

TEST_F(Server, RepliesToSeveralRequestsInOrder) {
  raw_client_t client(zu_test::socket_path());
  ASSERT_TRUE(client.request("0.1 RavloUnixZU zu_main show "));
  ASSERT_TRUE(client.request("0.1 RavloUnixZU zu_main hello_world "));
  EXPECT_EQ(client.reply(), std::make_pair(std::string("success"), std::string()));
  EXPECT_EQ(client.reply(), std::make_pair(std::string("success"), std::string("Hello, World!")));
  ASSERT_TRUE(client.send(frame("")));  // the end of the session
  EXPECT_TRUE(client.closed_by_server());
}

// Malformed frames end their own connection only; the server keeps serving.
TEST_F(Server, BadFramesEndOnlyTheirConnection) {
  const struct {
    const char* name;
    std::string bytes;
  } rows[] = {
      {"NegativeLength", frame_count(-5)},
      {"OversizedLength", frame_count(0x7fffffff)},
      {"TruncatedThenClosed", frame_count(100) + "0.1 Ravlo"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    {
      raw_client_t client(zu_test::socket_path());
      ASSERT_TRUE(client.send(row.bytes));
      if (std::string(row.name) != "TruncatedThenClosed") {
        EXPECT_TRUE(client.closed_by_server());
      }
    }
    EXPECT_EQ(send("hello_world", "").second, "Hello, World!");
  }
}

TEST_F(Server, SilentClientDoesNotHoldUpOthers) {
  raw_client_t silent(zu_test::socket_path());
  ASSERT_TRUE(silent.connected());
  EXPECT_EQ(send("hello_world", "").second, "Hello, World!");
}

// A request has a few seconds to arrive whole. A client that sends nothing, or a byte
// now and then, is told why and closed, so that idle connections cannot hold every
// place; one that sends slowly but finishes in time is served.
TEST_F(Server, ClosesAConnectionThatDoesNotDeliverARequestInTime) {
  using namespace std::chrono_literals;
  const std::chrono::milliseconds bound = std::chrono::seconds(dazuko::rvipc_wrapper::request_wait_seconds);
  const std::string hello = frame("0.1 RavloUnixZU zu_main hello_world ");
  const struct {
    const char* name;
    std::string bytes;
    std::size_t piece;
    std::chrono::milliseconds pause;  // after each piece
    bool served;
  } rows[] = {
      {"Silent", "", 1, 0ms, false},
      {"TrickleBeyondTheBound", frame("0.1 RavloUnixZU zu_main hello_world " + std::string(100, 'x')), 1, 200ms, false},
      {"SlowWithinTheBound", hello, 10, 400ms, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    raw_client_t client(zu_test::socket_path());
    ASSERT_TRUE(client.connected());
    const auto start = std::chrono::steady_clock::now();
    bool hung_up = false;
    for (std::size_t at = 0; at < row.bytes.size() && !hung_up; at += row.piece)
      hung_up = !client.send(row.bytes.substr(at, row.piece)) || client.hung_up_within(row.pause);
    if (row.served) {
      EXPECT_FALSE(hung_up);
      EXPECT_EQ(client.reply(), std::make_pair(std::string("success"), std::string("Hello, World!")));
      continue;
    }
    if (!hung_up) hung_up = client.hung_up_within(2 * bound);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(hung_up);
    EXPECT_GE(took, bound - 1s);
    EXPECT_LT(took, 2 * bound);
    const auto reply = client.reply();
    EXPECT_EQ(reply.first, "error");
    EXPECT_NE(reply.second.find("no whole request within"), std::string::npos) << reply.second;
  }
  EXPECT_EQ(send("hello_world", "").second, "Hello, World!");
}

TEST_F(Server, SecondServerOnAListenedAddressFails) {
  zu_test::log_capture_t log(zu::level_error);
  dazuko::server_t<zu::zu_main_t> second(*zu::zu_main(), "local:" + zu_test::socket_path(), 32);
  EXPECT_EQ(log.count("cannot create server: "), 1u);
  EXPECT_EQ(send("hello_world", "").second, "Hello, World!");
}

TEST_F(Server, StaleSocketFileIsReplaced) {
  zu_test::temp_dir_t dir;
  const std::string path = dir.path() + "/stale.sock";
  {
    // A socket file whose server has gone.
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
  }
  std::thread([path] { dazuko::server_t<zu::zu_main_t> server(*zu::zu_main(), "local:" + path, 32); }).detach();
  EXPECT_TRUE(wait_for([&] {
    raw_client_t client(path);
    if (!client.connected()) return false;
    client.request("0.1 RavloUnixZU zu_main hello_world ");
    return client.reply().second == "Hello, World!";
  }));
}

// Another ordinary user is disconnected before anything is read; needs root to
// play that user.
TEST_F(Server, PeerOfAnotherUserIsClosedUnanswered) {
  if (getuid() != 0) GTEST_SKIP() << "playing another user needs root";
  EXPECT_TRUE(as_user(65534, [] {
    raw_client_t client(zu_test::socket_path());
    if (!client.connected()) return false;
    client.request("0.1 RavloUnixZU zu_main hello_world ");  // may meet the connection closed already
    return client.reply().first.empty() && client.closed_by_server();
  }));
}

// A flood of another user's connections once wrote a log line for each: a spell of
// refusals is logged once, and a new spell begins after a connection was served.
TEST_F(Server, RefusedPeersAreLoggedOncePerSpell) {
  if (getuid() != 0) GTEST_SKIP() << "playing another user needs root";
  const auto flood = [] {
    return as_user(65534, [] {
      for (int i = 0; i < 20; ++i) {
        raw_client_t client(zu_test::socket_path());
        if (!client.connected() || !client.closed_by_server()) return false;
      }
      return true;
    });
  };
  EXPECT_EQ(send("hello_world", "").second, "Hello, World!");  // ends any earlier spell
  zu_test::log_capture_t log(zu::level_info);
  ASSERT_TRUE(flood());
  EXPECT_EQ(log.count("connection of another user refused"), 1u);
  EXPECT_EQ(send("hello_world", "").second, "Hello, World!");
  ASSERT_TRUE(flood());
  EXPECT_EQ(log.count("connection of another user refused"), 2u);
}

// A client that floods "scan" requests and never reads the replies leaves the server
// stuck writing to it; another client's scan still goes through.
TEST_F(Server, ScanOfAClientThatNeverReadsDoesNotHoldUpOtherScans) {
  raw_client_t stuck(zu_test::socket_path());
  ASSERT_TRUE(stuck.connected());
  ASSERT_GT(stuck.flood("0.1 RavloUnixZU zu_main scan /tmp/stuck"), 0);
  // Its scans stop arriving once the server's thread hangs in a reply.
  const auto stuck_scans = [] {
    return recorded().locked([] {
      return std::count(recorded().scans.begin(), recorded().scans.end(), std::vector<std::string>{"/tmp/stuck"});
    });
  };
  auto seen = stuck_scans();
  for (int round = 0; round < 40; ++round) {
    wait_for([] { return false; }, std::chrono::milliseconds(500));  // runs the main loop meanwhile
    const auto now = stuck_scans();
    if (now > 0 && now == seen) break;
    seen = now;
  }
  ASSERT_GT(seen, 0);

  raw_client_t other(zu_test::socket_path());
  ASSERT_TRUE(other.request("0.1 RavloUnixZU zu_main scan /tmp/other"));
  EXPECT_EQ(other.reply(), std::make_pair(std::string("success"), std::string()));
  EXPECT_TRUE(wait_for([] {
    return recorded().locked([] {
      return std::find(recorded().scans.begin(), recorded().scans.end(), std::vector<std::string>{"/tmp/other"}) !=
             recorded().scans.end();
    });
  }));
}

// The journal as the program has it: an entry crosses to the GTK thread, and the
// page hands the row over once more.
class handed_over_journal_t : public zu::journal_if {
public:
  void write(const std::string& source, zu::notify::notify_id kind, const std::string& text) override {
    zu::zu_sync_t(
        [source, kind, text] {
          zu::zu_sync_t([source, kind, text] { zu_test::fake_journal_t().write(source, kind, text); }, 0);
        },
        0);
  }
};

// In the child of the test below: a burst of file reports and journal messages, each
// answered "success", then quit before the main loop ever ran. What reached the parts
// is printed as the session ends.
void quit_after_a_burst(int burst) {
  zu::zu_main_t& app = *zu::zu_main();
  app.set_journal(boost::make_shared<handed_over_journal_t>());
  zu_test::alerts().on_finish = [] {
    recorded().locked([] {
      std::fprintf(stderr, "delivered %zu reports and %zu journal entries\n", recorded().reports.size(),
                   recorded().journal.size());
      return 0;
    });
  };
  zu::zu_message_t message("guard started");
  message.source = "Marlix";
  const std::string message_archive = message.get_archive();
  for (int i = 0; i < burst; ++i) {
    dazuko::client_t client("RavloUnixZU", "local:" + zu_test::socket_path(), 1000);
    if (!client.send_command("zu_main", "file_report", "report " + std::to_string(i)).first ||
        !client.send_command("zu_main", "message", message_archive).first) {
      std::fprintf(stderr, "a request was not answered \"success\"\n");
      _exit(2);
    }
  }
  zu::zu_main_t::quit(nullptr, nullptr);
}

TEST_F(Server, QuitDeliversEveryAcknowledgedReportAndMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(quit_after_a_burst(30), ::testing::ExitedWithCode(0), "delivered 30 reports and 30 journal entries");
}

TEST(SingerParse, SplitsWordsAndKeepsTheArgumentsByteForByte) {
  const struct {
    const char* name;
    const char* line;
    const char* version;
    const char* object;
    const char* command;
    const char* arguments;
  } rows[] = {
      {"BlankAfterCommand", "0.1 c zu_main show ", "0.1", "zu_main", "show", " "},
      {"NoBlankAfterCommand", "0.1 c zu_main hello_world", "0.1", "zu_main", "hello_world", ""},
      {"RunsOfBlanks", "  0.1\t c   zu_main  scan  /a, /b ", "0.1", "zu_main", "scan", "  /a, /b "},
      {"MissingCommand", "0.1 c zu_main", "0.1", "zu_main", "", ""},
      {"Empty", "", "", "", "", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const zu::singer_t::request_t r = zu::singer_t::parse(row.line);
    EXPECT_EQ(r.version, row.version);
    EXPECT_EQ(r.object, row.object);
    EXPECT_EQ(r.command, row.command);
    EXPECT_EQ(r.arguments, row.arguments);
  }
}

}  // namespace
