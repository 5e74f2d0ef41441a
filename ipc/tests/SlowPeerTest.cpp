#include "base/RvDeadline.h"
#include "base/RvException.h"
#include "base/RvTimeout.h"
#include "ipc/ConnSettings.h"
#include "ipc/RvClientSession.h"
#include "ipc/RvDdpUnit.h"
#include "ipc/RvIPC.h"
#include "ipc/RvIpcFactory.h"
#include "ipc/RvOnDemandServerPoolManager.h"
#include "ipc/RvProtocol.h"
#include "ipc/RvServerSession.h"
#include "ipc/RvSingleton.h"
#include "ipc/tests/RawPeer.h"
#include "ipc/tests/SessionFixtures.h"
#include "ipc/tests/TransportFixtures.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace ravlo {
namespace ipc {
namespace {

using base::RvDeadline;
using base::RvTimedOut;
using base::RvTimeout;
using patterns::RvSingleton;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

std::uint32_t const kListId = 0x7002;

std::string Int32(std::uint32_t value) {
  std::uint32_t const wire = htonl(value);
  return std::string(reinterpret_cast<char const*>(&wire), sizeof wire);
}

// A counted list of strings, as the unit's GetVector reads it.
std::string ListBytes(std::vector<std::string> const& list) {
  std::string bytes = Int32(static_cast<std::uint32_t>(list.size()));
  for (std::string const& element : list) bytes += Int32(static_cast<std::uint32_t>(element.size())) + element;
  return bytes;
}

// A protocol whose request and response are each one list of strings: one long field or many
// small ones, as a row needs.
class ListClient : public RvClientProtocol {
public:
  RvPDU* CreatePDU() override { return new RvDdpUnit; }
  bool IsComplete() const override { return true; }
  std::uint32_t GetID() const override { return kListId; }
  bool BuildRequest(RvPDU* request) override { return request->AddVector(std::vector<std::string>()); }
  bool ParseResponse(RvPDU* response) override {
    response->GetVector(answer);
    return true;
  }
  std::vector<std::string> answer;
};

class ListServer : public RvServerProtocol {
public:
  RvPDU* CreatePDU() override { return new RvDdpUnit; }
  bool IsComplete() const override { return true; }
  std::uint32_t GetID() const override { return kListId; }
  bool BuildResponse(RvPDU* request, RvPDU* response) override {
    std::vector<std::string> list;
    request->GetVector(list);
    return response->AddVector(list);
  }
};

// Writes bytes a piece at a time with a pause after each, on a thread of its own, until all
// went out, the reader hung up, or the object is destroyed.
class Dripper {
public:
  Dripper(std::function<bool(std::string const&)> write, std::string bytes, std::size_t piece, milliseconds pause)
      : thread_([this, write, bytes, piece, pause] {
          for (std::size_t at = 0; at < bytes.size(); at += piece) {
            if (!write(bytes.substr(at, piece))) return;
            std::unique_lock<std::mutex> lock(mutex_);
            if (cond_.wait_for(lock, pause, [this] { return stop_; })) return;
          }
        }) {}
  ~Dripper() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    cond_.notify_all();
    thread_.join();
  }
  Dripper(Dripper const&) = delete;
  Dripper& operator=(Dripper const&) = delete;

private:
  std::mutex mutex_;
  std::condition_variable cond_;
  bool stop_ = false;
  std::thread thread_;  // last: it starts once the members it uses exist
};

struct DripPattern {
  char const* name;
  std::string bytes;  // the payload after the protocol identifier
  std::size_t piece;
  milliseconds pause;
};

// Each pattern, sent whole, would take many times the longest deadline; a wait that restarts
// with every piece would hold the call that long.
std::vector<DripPattern> const& Patterns() {
  static std::vector<DripPattern> const patterns = {
      // One string of 400 bytes, a byte every 50 ms.
      {"OneLongField", ListBytes({std::string(400, 'a')}), 1, milliseconds(50)},
      // 400 strings of one byte, a whole field every 50 ms.
      {"ManySmallFields", ListBytes(std::vector<std::string>(400, "b")), 5, milliseconds(50)},
      // Bursts of 40 bytes with stalls shorter than either deadline between them.
      {"BurstThenStall", ListBytes({std::string(400, 'c')}), 40, milliseconds(600)},
  };
  return patterns;
}

enum class Side { ClientCall, ServerSession };

void PrintTo(Side side, std::ostream* out) { *out << (side == Side::ClientCall ? "client call" : "server session"); }

using DripRow = std::tuple<int /* pattern */, Side, int /* deadline in ms */>;

class DrippingPeer : public ::testing::TestWithParam<DripRow> {
protected:
  DripPattern const& Pattern() const { return Patterns().at(static_cast<std::size_t>(std::get<0>(GetParam()))); }
  milliseconds Deadline() const { return milliseconds(std::get<2>(GetParam())); }

  // The call must end with the time-out, at its deadline: not before, and not much after.
  void ExpectEndsAtTheDeadline(Clock::duration took) {
    EXPECT_GE(took, Deadline() - milliseconds(100));
    // Generous for a loaded machine; a wait restarted by each piece holds the call 6 to 20 s.
    EXPECT_LT(took, Deadline() + milliseconds(1500));
  }

  zu_test::temp_dir_t dir_;

  void RunClientCall();
  void RunServerSession();
};

// A client call whose peer drips its response.
void DrippingPeer::RunClientCall() {
  test::RawPeer peer(dir_.file("peer.sock"));
  std::unique_ptr<RvSession> client = test::MakeClient();
  ASSERT_TRUE(client->Open(peer.Spec(), ConnSettings(0)));
  std::unique_ptr<Dripper> drip;
  std::thread server([&] {
    peer.Accept();
    peer.Read(8);  // the identifier and the empty request list
    drip.reset(new Dripper(
        [&peer](std::string const& bytes) {
          try {
            peer.Write(bytes);
            return true;
          } catch (std::exception const&) {
            return false;
          }
        },
        Pattern().bytes, Pattern().piece, Pattern().pause));
  });
  ListClient protocol;
  Clock::time_point const start = Clock::now();
  EXPECT_THROW(client->Execute(&protocol, RvDeadline(RvTimeout(std::get<2>(GetParam()), RvTimeout::MILLISECONDS))),
               RvTimedOut);
  ExpectEndsAtTheDeadline(Clock::now() - start);
  server.join();
}

// A server session whose client drips its request.
void DrippingPeer::RunServerSession() {
  std::string const path = dir_.file("server.sock");
  ListServer protocol;
  RvServerSession session(new RvOnDemandServerPoolManager(*RvSingleton<RvIpcFactory>::instance()));
  session.Register(&protocol);
  session.SetServerTimeout(RvTimeout(std::get<2>(GetParam()), RvTimeout::MILLISECONDS));
  ASSERT_TRUE(session.Open("local:" + path, ConnSettings(0)));
  std::future<Clock::time_point> served = std::async(std::launch::async, [&] {
    try {
      session.Execute(nullptr, RvDeadline(RvTimeout(10, RvTimeout::SECONDS)));
      ADD_FAILURE() << "the dripped request was served";
    } catch (RvTimedOut const&) {
    } catch (std::exception const& e) {
      ADD_FAILURE() << "ended with " << e.what();
    }
    return Clock::now();
  });
  int const fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  Clock::time_point const start = Clock::now();
  ASSERT_EQ(0, ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address));
  {
    Dripper drip(
        [fd](std::string const& bytes) {
          return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
        },
        Int32(kListId) + Pattern().bytes, Pattern().piece, Pattern().pause);
    ExpectEndsAtTheDeadline(served.get() - start);
  }
  ::close(fd);
  session.Close();
}

TEST_P(DrippingPeer, EndsAtTheDeadline) {
  if (std::get<1>(GetParam()) == Side::ClientCall) {
    RunClientCall();
  } else {
    RunServerSession();
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, DrippingPeer,
                         ::testing::Combine(::testing::Values(0, 1, 2),
                                            ::testing::Values(Side::ClientCall, Side::ServerSession),
                                            ::testing::Values(1000, 2000)),
                         [](::testing::TestParamInfo<DripRow> const& info) {
                           return std::string(Patterns().at(static_cast<std::size_t>(std::get<0>(info.param))).name) +
                                  (std::get<1>(info.param) == Side::ClientCall ? "Client" : "Server") +
                                  std::to_string(std::get<2>(info.param) / 1000) + "s";
                         });

// A peer that takes the bytes slowly holds a send no longer than its limit either.
TEST(SlowReader, SendEndsAtItsLimit) {
  zu_test::temp_dir_t dir;
  test::ConnectedPair pair = test::ConnectUnix(dir.file("slow.sock"));
  int const fd = pair.server->GetFileHandle();
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    char chunk[4096];
    while (!stop) {
      if (::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT) == 0) return;
      std::this_thread::sleep_for(milliseconds(20));  // the peer's pace, about 200 KiB/s
    }
  });
  // Eight MiB at that pace take about 40 s.
  std::string const bytes(8 * 1024 * 1024, 'x');
  Clock::time_point const start = Clock::now();
  EXPECT_THROW(pair.client->Send(bytes, RvTimeout(1, RvTimeout::SECONDS)), RvTimedOut);
  Clock::duration const took = Clock::now() - start;
  stop = true;
  reader.join();
  EXPECT_GE(took, milliseconds(900));
  EXPECT_LT(took, milliseconds(2500));
}

long ResidentKib() {
  std::ifstream statm("/proc/self/statm");
  long size = 0;
  long resident = 0;
  statm >> size >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// A string announced at the ceiling, followed by a few bytes and then nothing, once cost its
// whole length in memory before the bytes came; each serving thread could be made to hold that.
TEST(AnnouncedString, MemoryFollowsTheBytesReceived) {
  zu_test::temp_dir_t dir;
  test::ConnectedPair pair = test::ConnectUnix(dir.file("announce.sock"));
  RvDdpUnit unit;
  unit.SetTransport(pair.server);
  unit.SetDeadline(RvDeadline(RvTimeout(2, RvTimeout::SECONDS)));
  std::future<void> read = std::async(std::launch::async, [&] { unit.GetString(); });
  long const before = ResidentKib();
  ASSERT_GT(before, 0);
  ASSERT_TRUE(pair.client->Send(Int32(kDdpMaxStringLength) + "0123456789", RvTimeout(1, RvTimeout::SECONDS)));
  // Once the reader took the bytes, the room for them exists.
  int const fd = pair.server->GetFileHandle();
  EXPECT_TRUE(test::WaitFor([fd] {
    int queued = -1;
    return ::ioctl(fd, FIONREAD, &queued) == 0 && queued == 0;
  }));
  long const grown = ResidentKib() - before;
  EXPECT_LT(grown, 4 * 1024) << "KiB resident after the announcement";
  EXPECT_THROW(read.get(), RvTimedOut);
}

// Reading a long string in steps gives back every byte in order.
TEST(AnnouncedString, LongStringArrivesWhole) {
  zu_test::temp_dir_t dir;
  test::ConnectedPair pair = test::ConnectUnix(dir.file("long.sock"));
  RvDdpUnit unit;
  unit.SetTransport(pair.server);
  unit.SetDeadline(RvDeadline(RvTimeout(10, RvTimeout::SECONDS)));
  std::string text(3 * 1024 * 1024 + 17, '\0');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i * 7 + i / 4096);
  std::future<std::string> read = std::async(std::launch::async, [&] { return unit.GetString(); });
  ASSERT_TRUE(
      pair.client->Send(Int32(static_cast<std::uint32_t>(text.size())) + text, RvTimeout(10, RvTimeout::SECONDS)));
  EXPECT_TRUE(read.get() == text);
}

}  // namespace
}  // namespace ipc
}  // namespace ravlo
