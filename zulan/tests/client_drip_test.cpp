#include "zulan/client.h"

#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

namespace {

std::string frame(const std::string& text) {
  const std::uint32_t count = htonl(static_cast<std::uint32_t>(text.size()));
  return std::string(reinterpret_cast<const char*>(&count), sizeof count) + text;
}

// A first panel (or a monitor) that sent its reply a byte at a time once held a second start
// for half a minute: each byte began the client's half-second wait anew. Each read of the
// reply now ends within its half second, however the bytes come.
TEST(ClientDrip, DrippedReplyEndsWithinTheClientsLimit) {
  zu_test::temp_dir_t dir;
  const std::string path = dir / "first.sock";
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  std::atomic<bool> stop{false};
  std::thread first([&] {
    const int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) return;
    std::uint32_t count = 0;
    std::string request(256, '\0');
    if (recv(fd, &count, sizeof count, MSG_WAITALL) == sizeof count && ntohl(count) <= request.size() &&
        recv(fd, &request[0], ntohl(count), MSG_WAITALL) == static_cast<ssize_t>(ntohl(count))) {
      // Whole, the reply would take over 20 s at this pace.
      const std::string reply = frame("success") + frame(std::string(200, 'm'));
      for (std::size_t at = 0; at < reply.size() && !stop; ++at) {
        if (send(fd, &reply[at], 1, MSG_NOSIGNAL) != 1) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
    close(fd);
  });
  std::pair<bool, std::string> result;
  std::chrono::steady_clock::duration waited{};
  {
    dazuko::client_t client("RavloUnixZU", "local:" + path, 0);
    const auto start = std::chrono::steady_clock::now();
    result = client.send_command("zu_main", "show", "");
    waited = std::chrono::steady_clock::now() - start;
  }
  stop = true;
  first.join();
  close(listener);
  EXPECT_FALSE(result.first) << result.second;
  EXPECT_GE(waited, std::chrono::milliseconds(450));
  // The reply's reads of half a second each, with room for a loaded machine.
  EXPECT_LT(waited, std::chrono::seconds(3));
}

}  // namespace
