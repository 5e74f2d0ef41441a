#include "base/RvDeadline.h"
#include "base/RvException.h"
#include "base/RvTimeout.h"
#include "ipc/ConnSettings.h"
#include "ipc/RvIpcFactory.h"
#include "ipc/RvOnDemandServerPoolManager.h"
#include "ipc/RvServerSession.h"
#include "ipc/RvSingleton.h"
#include "ipc/tests/SessionFixtures.h"
#include "ipc/tests/TransportFixtures.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <thread>

namespace ravlo {
namespace ipc {
namespace {

using base::RvDeadline;
using base::RvSystemError;
using base::RvTimeout;
using patterns::RvSingleton;

double ProcessCpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::size_t Count(std::string const& text, std::string const& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// A client of the test protocol that has sent its whole request and waits in the backlog.
int WaitingClient(std::string const& path) {
  int const fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  std::uint32_t const request[] = {htonl(test::kAddOneId), htonl(41), htonl(1)};
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::send(fd, request, sizeof request, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof request) ||
      ::send(fd, "t", 1, MSG_NOSIGNAL) != 1) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Holds the descriptor limit at the lowest free descriptor while it lives: every new
// descriptor fails with EMFILE.
class NoFreeDescriptors {
public:
  NoFreeDescriptors() {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    int const lowestFree = ::fcntl(0, F_DUPFD, 0);
    ::close(lowestFree);
    rlimit tight = saved_;
    tight.rlim_cur = static_cast<rlim_t>(lowestFree);
    set_ = ::setrlimit(RLIMIT_NOFILE, &tight) == 0;
  }
  ~NoFreeDescriptors() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  NoFreeDescriptors(NoFreeDescriptors const&) = delete;
  NoFreeDescriptors& operator=(NoFreeDescriptors const&) = delete;
  bool Set() const { return set_; }

private:
  rlimit saved_{};
  bool set_ = false;
};

// Out of descriptors, an on-demand server pool once went straight back to its listener, whose
// waiting peer made it ready at once: a spin that burnt a processor and wrote an error line at
// every turn. It pauses instead, says so once per spell, and serves the peer once a descriptor
// is free again.
TEST(OnDemandServerResources, OutOfDescriptorsPausesLogsOncePerSpellAndServesAgain) {
  zu_test::temp_dir_t dir;
  test::LogFile log(dir);
  std::string const path = dir.file("pool.sock");
  test::AddOneServer protocol;
  RvServerSession session(new RvOnDemandServerPoolManager(*RvSingleton<RvIpcFactory>::instance()));
  session.Register(&protocol);
  session.SetServerTimeout(RvTimeout(5, RvTimeout::SECONDS));
  ASSERT_TRUE(session.Open("local:" + path, ConnSettings(0)));
  // The sanitizers check a type the first time they meet it through a pipe, which needs two
  // descriptors: every type that the pool meets without descriptors is met here first, while
  // files can open. The exception the accept throws, seen as what each handler catches:
  try {
    throw RvSystemError("warm-up", EMFILE);
  } catch (std::exception const& e) {
    EXPECT_NE(nullptr, std::strstr(e.what(), "warm-up"));
  }
  try {
    throw RvSystemError("warm-up", EMFILE);
  } catch (base::RvException const& e) {
    EXPECT_NE(nullptr, std::strstr(e.what(), "warm-up"));
  }
  try {
    throw RvSystemError("warm-up", EMFILE);
  } catch (RvSystemError const& e) {
    EXPECT_EQ(EMFILE, e.ErrorCode());
    EXPECT_NE(nullptr, std::strstr(e.what(), "warm-up"));
  }
  // The serving thread runs Execute in short slices while `serving` is set; `idle` tells that
  // it has seen it cleared and calls no more.
  std::atomic<bool> serving{false};
  std::atomic<bool> idle{true};
  std::atomic<int> slices{0};
  std::atomic<bool> stop{false};
  std::thread server([&] {
    while (!stop) {
      if (!serving) {
        idle = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      idle = false;
      try {
        session.Execute(nullptr, RvDeadline(RvTimeout(300, RvTimeout::MILLISECONDS)));
      } catch (std::exception const&) {
        // The slice's end, or the failure under test: the log tells which.
      }
      ++slices;
    }
  });
  // And a connection served as usual, and a slice that ends without one.
  int const warmUp = WaitingClient(path);
  ASSERT_GE(warmUp, 0);
  serving = true;
  EXPECT_TRUE(test::WaitFor([&] { return protocol.served.load() == 1; }));
  int const slicesThen = slices;
  EXPECT_TRUE(test::WaitFor([&] { return slices >= slicesThen + 2; }));
  ::close(warmUp);

  std::string const spell = "cannot accept a connection by ";
  int clients[2] = {-1, -1};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first spell" : "second spell");
    serving = false;
    ASSERT_TRUE(test::WaitFor([&] { return idle.load(); }));
    clients[round] = WaitingClient(path);
    ASSERT_GE(clients[round], 0);
    {
      NoFreeDescriptors limit;
      ASSERT_TRUE(limit.Set());
      double const cpuBefore = ProcessCpuSeconds();
      int const slicesBefore = slices;
      serving = true;
      if (round == 0) {
        // The window over which the pool's processor time is measured, not a synchronisation.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        double const cpu = ProcessCpuSeconds() - cpuBefore;
        EXPECT_LT(cpu, 0.3) << "seconds of processor time in one second without descriptors";
      }
      // The client waits already, so a whole slice has met the shortage. Nothing here may open
      // a file (the log is read once the limit is gone).
      EXPECT_TRUE(test::WaitFor([&] { return slices >= slicesBefore + 1; }));
      EXPECT_EQ(round + 1, protocol.served.load());
    }
    EXPECT_TRUE(test::WaitFor([&] { return protocol.served.load() >= round + 2; }));
    EXPECT_TRUE(test::WaitFor([&] { return Count(log.Text(), "accepting new connections again") >= round + 1u; }));
    std::string const text = log.Text();
    EXPECT_EQ(round + 1u, Count(text, spell)) << text;
    EXPECT_EQ(round + 1u, Count(text, " ipc ERROR ")) << text;
  }
  stop = true;
  server.join();
  for (int fd : clients) ::close(fd);
  session.Close();
}

}  // namespace
}  // namespace ipc
}  // namespace ravlo
