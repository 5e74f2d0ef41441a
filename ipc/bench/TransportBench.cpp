// Speed of the IPC library beside plain POSIX sockets, measured in one run: a request/reply
// at connection level, an agent request through the persistent pool from one caller, and
// eight callers on one pool against eight plain pairs. Every server runs in a process of its
// own, as the agent does for the panel; rounds of ours and of the floor alternate, and the
// medians are printed.
#include "base/RvTimeout.h"
#include "ipc/RvIPC.h"
#include "ipc/RvIpcFactory.h"
#include "ipc/RvIpcLog.h"
#include "ipc/RvSingleton.h"
#include "ipc/bench/BenchSupport.h"
#include "ipc/bench/PoolBench.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using ravlo::base::RvTimeout;
using ravlo::ipc::RvIPC;
using ravlo::ipc::RvIpcFactory;
using ravlo::patterns::RvSingleton;

namespace {

int const kRounds = 7;
int const kPerRound = 20000;
RvTimeout const kLimit(10, RvTimeout::SECONDS);

// Every accepted connection gets a thread echoing 4-byte messages through the library.
void ServeLibrary(std::string const& path) {
  RvIpcFactory const& factory = *RvSingleton<RvIpcFactory>::instance();
  boost::shared_ptr<RvIPC> listener = factory.CreateIPC("local:" + path, std::string());
  listener->SetServerRole(true);
  listener->Create();
  listener->Listen(16);
  for (;;) {
    boost::shared_ptr<RvIPC> connection = listener->Accept(16, ravlo::base::kTimeoutInfinite);
    if (!connection) continue;
    std::thread([connection] {
      std::string message(4, '\0');
      try {
        for (;;) {
          connection->Receive(message, kLimit);
          connection->Send(message, kLimit);
        }
      } catch (std::exception const&) {
        // the client went away
      }
    }).detach();
  }
}

boost::shared_ptr<RvIPC> ConnectLibrary(std::string const& path) {
  RvIpcFactory const& factory = *RvSingleton<RvIpcFactory>::instance();
  for (int attempt = 0; attempt < 500; ++attempt) {
    boost::shared_ptr<RvIPC> client = factory.CreateIPC(std::string(), "local:" + path);
    try {
      if (client->Connect(true, kLimit)) return client;
    } catch (std::exception const&) {}
    ::usleep(10000);  // the server process is still starting
  }
  std::fprintf(stderr, "no library server at %s\n", path.c_str());
  std::exit(1);
}

void ConnectionRow(std::string const& library, std::string const& plain) {
  boost::shared_ptr<RvIPC> client = ConnectLibrary(library);
  int const fd = rvbench::ConnectPlain(plain);
  std::string const request("ping");
  std::string response(4, '\0');
  auto const ours = [&] {
    client->Send(request, kLimit);
    client->Receive(response, kLimit);
  };
  auto const floor = [&] { rvbench::PlainRound(fd, 4, 4); };
  rvbench::MicrosPerRound(2000, ours);  // warm-up
  rvbench::MicrosPerRound(2000, floor);
  std::vector<double> oursTimes, floorTimes;
  for (int round = 0; round < kRounds; ++round) {
    oursTimes.push_back(rvbench::MicrosPerRound(kPerRound, ours));
    floorTimes.push_back(rvbench::MicrosPerRound(kPerRound, floor));
  }
  rvbench::PrintRow("request/reply, connection level (RvIPC, 4 B each way)", "us", rvbench::Median(oursTimes),
                    rvbench::Median(floorTimes), "<= 1.2");
  client->Close();
  ::close(fd);
}

}  // namespace

int main() {
  // The level the panel runs with.
  GetIpcLog()->SetSyslogLevel(std::string("alert"));
  std::string const& folder = rvbench::Folder();
  std::string const library = folder + "/library.sock";
  std::string const plain4 = folder + "/plain4.sock";
  std::string const plainAgent = folder + "/plain-agent.sock";
  std::string const agent = folder + "/agent.sock";
  // Every server is forked before this process starts a thread.
  rvbench::Fork([&] { ServeLibrary(library); });
  rvbench::Fork([&] { rvbench::ServePlain(plain4, 4, "pong"); });
  rvbench::Fork([&] { rvbench::ServePlain(plainAgent, kAgentRequestBytes, AgentAnswer()); });
  rvbench::Fork([&] { ServeAgent(agent); });

  std::printf("ipc: medians of %d interleaved rounds, unix sockets, each server in its own process\n", kRounds);
  ConnectionRow(library, plain4);
  PoolRows(agent, plainAgent);

  rvbench::EndChildren();
  std::filesystem::remove_all(folder);
  return 0;
}
