// Round trip of a 4-byte request and response over a Unix-domain socket: through the library's
// connection objects, and through plain blocking sockets in the same run for comparison.
#include "base/RvTimeout.h"
#include "ipc/RvIpcFactory.h"
#include "ipc/RvIpcLog.h"
#include "ipc/RvSingleton.h"
#include "ipc/RvIPC.h"
#include "ipc/bench/PoolBench.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using ravlo::base::RvTimeout;
using ravlo::ipc::RvIPC;
using ravlo::ipc::RvIpcFactory;
using ravlo::patterns::RvSingleton;

namespace {

int const kRounds = 20000;
RvTimeout const kLimit(10, RvTimeout::SECONDS);

double LibraryRoundTrip(std::string const& path) {
  RvIpcFactory const& factory = *RvSingleton<RvIpcFactory>::instance();
  boost::shared_ptr<RvIPC> listener = factory.CreateIPC("local:" + path, std::string());
  listener->SetServerRole(true);
  listener->Create();
  listener->Listen(4);
  std::thread server([&] {
    boost::shared_ptr<RvIPC> connection = listener->Accept(4, kLimit);
    std::string message(4, '\0');
    for (int i = 0; i < kRounds; ++i) {
      connection->Receive(message, kLimit);
      connection->Send(message, kLimit);
    }
  });
  boost::shared_ptr<RvIPC> client = factory.CreateIPC(std::string(), "local:" + path);
  client->Connect(true, kLimit);
  std::string const request("ping");
  std::string response(4, '\0');
  auto const start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRounds; ++i) {
    client->Send(request, kLimit);
    client->Receive(response, kLimit);
  }
  auto const elapsed = std::chrono::steady_clock::now() - start;
  server.join();
  listener->Close();
  return std::chrono::duration<double, std::micro>(elapsed).count() / kRounds;
}

void ExactlyRead(int fd, char* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t const n = ::read(fd, buffer + done, size - done);
    if (n <= 0) std::exit(1);
    done += static_cast<std::size_t>(n);
  }
}

double PlainRoundTrip(std::string const& path) {
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  int const listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 4) != 0) {
    std::perror("plain listener");
    std::exit(1);
  }
  std::thread server([&] {
    int const fd = ::accept(listener, nullptr, nullptr);
    char message[4];
    for (int i = 0; i < kRounds; ++i) {
      ExactlyRead(fd, message, sizeof message);
      if (::write(fd, message, sizeof message) != 4) std::exit(1);
    }
    ::close(fd);
  });
  int const client = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::exit(1);
  char response[4];
  auto const start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRounds; ++i) {
    if (::write(client, "ping", 4) != 4) std::exit(1);
    ExactlyRead(client, response, sizeof response);
  }
  auto const elapsed = std::chrono::steady_clock::now() - start;
  server.join();
  ::close(client);
  ::close(listener);
  ::unlink(path.c_str());
  return std::chrono::duration<double, std::micro>(elapsed).count() / kRounds;
}

}  // namespace

int main() {
  // The level the panel runs with: records below it cost one comparison.
  GetIpcLog()->SetSyslogLevel(std::string("alert"));
  char const* base = std::getenv("TMPDIR");
  std::string folder = std::string(base && *base ? base : "/tmp") + "/rvipc-bench-XXXXXX";
  if (!::mkdtemp(&folder[0])) return 1;
  double const library = LibraryRoundTrip(folder + "/library.sock");
  double const plain = PlainRoundTrip(folder + "/plain.sock");
  std::printf("unix socket, 4-byte request/response, %d rounds\n", kRounds);
  std::printf("  library round trip: %8.2f us\n", library);
  std::printf("  plain round trip:   %8.2f us\n", plain);
  std::printf("  ratio library/plain: %6.2f\n", library / plain);
  ReportPoolThroughput(folder, plain);
  ::rmdir(folder.c_str());
  return 0;
}
