// Feeds arbitrary peer bytes to the daemon messages: as a request to each server and as a
// response to each client, over a real socket whose peer has closed after writing them.
#include "base/RvException.h"
#include "ipc/RvDdpUnit.h"
#include "ipc/RvIpcLog.h"
#include "ipc/RvUnixSocket.h"
#include "ipc/kelpd/RvAgentStatus.h"
#include "ipc/kelpd/RvConfig.h"
#include "ipc/kelpd/RvConfigStore.h"
#include "ipc/kelpd/RvGlobalstat.h"
#include "ipc/kelpd/RvIAm.h"
#include "ipc/kelpd/RvRights.h"
#include "ipc/kelpd/RvSubscribe.h"
#include "ipc/kelpd/RvVirstat.h"
#include "ipc/kelpd/RvVirstatEx.h"

#include <boost/make_shared.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

using namespace ravlo::kelpd;
using ravlo::ipc::RvClientProtocol;
using ravlo::ipc::RvDdpUnit;
using ravlo::ipc::RvIPC;
using ravlo::ipc::RvServerProtocol;
using ravlo::ipc::RvUnixSocket;

namespace {

// The whole input must fit in the socket's buffer, since nobody reads while it is written.
std::size_t const kMaxInput = 64 * 1024;

// One of each daemon server, built once and shared by every input; each callback returns a fixed
// answer, so BuildResponse also runs its encoding after decoding the request. The order gives the
// indices 0 to 8 that the first input byte picks.
std::vector<std::unique_ptr<RvServerProtocol>> const& Servers() {
  static std::vector<std::unique_ptr<RvServerProtocol>> const servers = [] {
    std::vector<std::unique_ptr<RvServerProtocol>> all;
    all.emplace_back(new RvConfigServer([](RvConfigServer::Request const&) {
      return RvConfigServer::Answer(true, {{"k", "v"}});
    }));
    all.emplace_back(new RvConfigStoreServer([](RvConfigStoreServer::Request const&) { return true; }));
    all.emplace_back(new RvRightsServer([](RvRightsServer::Request const&) {
      return RvRightsServer::Answer(false, {{1, true}});
    }));
    all.emplace_back(new RvAgentStatusServer([] { return RvAgentStatusServer::Answer(1, 2); }));
    all.emplace_back(new RvSubscribeServer([](RvSubscribeServer::Request const&) { return true; }));
    all.emplace_back(new RvIAmServer([](RvIAmServer::Request const&) { return false; }));
    all.emplace_back(new RvVirstatServer([](RvVirstatServer::Request const&) {}));
    all.emplace_back(new RvVirstatExServer([](RvVirstatExServer::Request const&) {}));
    all.emplace_back(new RvGlobalstatServer([](RvGlobalstatServer::Request const&) { return true; }));
    return all;
  }();
  return servers;
}

// One client per index 0 to 8, built anew for each input because ParseResponse stores what it
// reads in the object; every index above 7 gives the Globalstat client.
std::unique_ptr<RvClientProtocol> MakeClient(unsigned which) {
  switch (which) {
    case 0: return std::unique_ptr<RvClientProtocol>(new RvConfigClient(1, "a", 1, false));
    case 1: return std::unique_ptr<RvClientProtocol>(new RvConfigStoreClient(1, "a", 1));
    case 2: return std::unique_ptr<RvClientProtocol>(new RvRightsClient(1, "a", {1, 2}, 1));
    case 3: return std::unique_ptr<RvClientProtocol>(new RvAgentStatusClient);
    case 4: return std::unique_ptr<RvClientProtocol>(new RvSubscribeClient(1, "a", "s", 1));
    case 5: return std::unique_ptr<RvClientProtocol>(new RvIAmClient(1, "a", "b", "c", 1));
    case 6: return std::unique_ptr<RvClientProtocol>(new RvVirstatClient("o", {}, {}));
    case 7: return std::unique_ptr<RvClientProtocol>(new RvVirstatExClient({}));
    default: return std::unique_ptr<RvClientProtocol>(new RvGlobalstatClient({}));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  GetIpcLog()->SetSyslogLevel(log4cxx::Level::OFF);
  // Builds the shared servers here, so their construction happens before the first input is run.
  Servers();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  // The first byte picks the message and the rest is the stream; an input of that byte alone gives
  // an empty stream whose peer has already closed.
  if (size < 1 || size > kMaxInput) return 0;
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return 0;
  int const bufferSize = static_cast<int>(kMaxInput * 4);
  ::setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &bufferSize, sizeof bufferSize);
  std::size_t written = 0;
  // A write may take fewer bytes than offered, so it repeats until all bytes after the selector
  // are out; a failing write stops early and leaves a shorter stream.
  while (written < size - 1) {
    ssize_t const n = ::write(ends[1], data + 1 + written, size - 1 - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  ::close(ends[1]);

  // The connection takes the reading end; the writing end is closed above, so reads end at the end
  // of the stream.
  boost::shared_ptr<RvIPC> connection = boost::make_shared<RvUnixSocket>();
  static_cast<RvUnixSocket&>(*connection).SetFileHandle(ends[0]);
  RvDdpUnit in;
  in.SetTransport(connection);
  RvDdpUnit out;
  // Eighteen choices: 0 to 8 run a server on the bytes as a request, 9 to 17 a client on them as a
  // response. Example: a first byte of 200 gives 200 % 18 = 2, the rights server.
  unsigned const which = data[0] % 18;
  // Every read ends: the bytes run out and the closed peer ends the stream.
  try {
    if (which < 9) {
      // The response unit is only written to, never sent; what it holds is dropped with it.
      Servers()[which]->BuildResponse(&in, &out);
    } else {
      MakeClient(which - 9)->ParseResponse(&in);
    }
  } catch (ravlo::base::RvException const&) {}
  return 0;
}
